/*
 * Gathers text in memory and hands it on in blocks, to standard output or to a staged file. Open
 * comes first, then Write as often as needed, then Close. Write returns nothing, so a block that
 * failed along the way shows up only in the result of Close.
 */
#include "app/DataOutput.h"

#include "app/DataCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
constexpr std::size_t OutputBlock = 64 * 1024;
constexpr mode_t FolderMode = 0700;
} // namespace

Output::~Output() {
    // Also runs after Close and on an object never opened, so DiscardStaged must accept both.
    if (!ToStandardOutput) DiscardStaged(File);
}

bool Output::Open(const std::string& path) {
    Path = path;
    ToStandardOutput = path.empty() || path == "-";
    if (ToStandardOutput) return true;
    if (int code = StageFile(File, path, false); code != DosOk) {
        Complain("cannot write " + path + " (DOS error " + std::to_string(code) + ")");
        return false;
    }
    return true;
}

void Output::Write(std::string_view text) {
    Pending.append(text);
    // With 65,000 bytes pending, 1,000 more make 66,000, past 65,536, and all go out together.
    if (Pending.size() >= OutputBlock) Flush();
}

bool Output::Flush() {
    // After one failure no later block is written, which would leave a gap.
    if (Pending.empty() || Failed) return !Failed;
    if (ToStandardOutput) {
        Failed = std::fwrite(Pending.data(), 1, Pending.size(), stdout) != Pending.size();
    } else {
        Failed = StagedWrite(File, Written, Pending.data(), Pending.size()) != DosOk;
        Written += Pending.size();
    }
    Pending.clear();
    return !Failed;
}

bool Output::Close() {
    bool ok = Flush();
    if (ToStandardOutput) {
        ok = std::fflush(stdout) == 0 && ok;
    } else {
        // The commit comes last, reached only when every block and the flush succeeded.
        ok = ok && FlushStaged(File) == DosOk && CommitStaged(File) == DosOk;
        if (!ok) DiscardStaged(File);
    }
    if (!ok) Complain("cannot write " + (ToStandardOutput ? std::string("the output") : Path));
    return ok;
}

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), FolderMode) == 0 || errno == EEXIST) return true;
    Complain("cannot make " + path + ": " + std::strerror(errno));
    return false;
}

bool WriteIfChanged(const std::string& path, std::string_view text, bool& changed) {
    changed = false;
    std::string old;
    // A missing or unreadable file counts as different and is written.
    if (ReadWholeFile(path, old, MostItemFile) == DosOk && old == text) return true;
    Output out;
    if (!out.Open(path)) return false;
    out.Write(text);
    changed = out.Close();
    return changed;
}
