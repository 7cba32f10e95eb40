// Faults the file layer can be told to inject, for scripted runs of the organiser.
#pragma once
#include <cstdint>

enum class FaultKind : uint8_t {
    Open,  // opening an existing file
    Read,  // a read
    Write, // a write-class operation: create, write, erase, replace
    Kill   // the process ends at once at a write-class operation, with no clean-up
};

// The nth operation of the kind from now fails with the host error number (or, for Kill,
// ends the process); 0 disarms the kind.
void ArmFault(FaultKind kind, int nth, int hostError);
// While on, every write fails as a full disk.
void SetDiskFullFault(bool on);
// Disarms every fault.
void ClearFaults();
