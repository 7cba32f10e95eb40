// Faults the file layer can be told to inject, for tests: every system call the file layer
// makes belongs to one kind, and the Nth call of a kind can be made to fail (or, for Kill, to
// end the process before it), so that a test can reach every call there is.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class FaultKind : uint8_t {
    Open,  // opening a file or a folder (open, openat, a new temporary file)
    Stat,  // stat, fstat, access, and the seeks that find a file's data and holes
    Read,  // read, pread
    List,  // opendir, readdir
    Link,  // lstat, readlink, realpath: the looks at symbolic links
    Close, // close
    Write, // every change: create, write, flush, cut, rename, remove, make a folder, set a mode
    Kill   // the process ends at once before a change (the Nth of the Write kind), no clean-up
};
constexpr int FaultKinds = 8;

// How a fault is named in a script, in PAPERLANTERN_FAULT and in the counts: "open", "stat",
// "read", "list", "link", "close", "write", "kill".
const char* FaultKindName(FaultKind kind);
// The error a fault of the kind gives when none is named: ENOSPC for a change, else EIO.
int DefaultFaultError(FaultKind kind);
// The host error number a fault names: eio, enospc, eacces, emfile, eintr, enomem, eagain,
// erofs; 0 for none of them.
int FaultErrorNamed(std::string_view name);

// The nth call of the kind from now fails with the host error number (or, for Kill, ends the
// process); 0 disarms the kind.
void ArmFault(FaultKind kind, int nth, int hostError);
// While on, every change fails as a full disk.
void SetDiskFullFault(bool on);
// Disarms every fault.
void ClearFaults();
// The calls of the kind since the program started (Kill: the changes).
uint64_t FaultCount(FaultKind kind);

// Faults for a whole run from the environment, for programs without a script:
// PAPERLANTERN_FAULT holds forms such as "write 3 enospc", "stat 2", "kill 5", "diskfull",
// separated by ";". With PAPERLANTERN_FAULT_COUNTS naming a file, the calls of every kind
// are written there at the program's end, one "KIND COUNT" line each. False, with the reason,
// for a form that cannot be read.
bool ArmFaultsFromEnvironment(std::string& error);
