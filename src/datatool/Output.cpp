/*
 * Gathers export text in memory and passes it on in blocks, either to standard output or to a
 * staged file that takes its final name in Close. Write reports nothing, so a caller learns of a
 * failure from Close, and an Output destroyed without it discards the staged file.
 */
#include "datatool/Output.h"

#include "model/Complain.h"

#include <cstdio>

namespace {
constexpr std::size_t OutputBlock = 64 * 1024;
} // namespace

Output::~Output() {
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
    if (Pending.size() >= OutputBlock) Flush();
}

bool Output::Flush() {
    // A failure sticks: no later block is written after a gap.
    if (Pending.empty() || Failed) return !Failed;
    if (ToStandardOutput) {
        Failed = std::fwrite(Pending.data(), 1, Pending.size(), stdout) != Pending.size();
    } else {
        // Written is the offset of this block in the staged file, so it moves on after the write.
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
        // The order matters: the staged file is flushed before it is committed, and a failed step
        // keeps the commit from running.
        ok = ok && FlushStaged(File) == DosOk && CommitStaged(File) == DosOk;
        if (!ok) DiscardStaged(File);
    }
    if (!ok) Complain("cannot write " + (ToStandardOutput ? std::string("the output") : Path));
    return ok;
}

bool OpenOrMakeFolder(const std::string& path, Folder& folder) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    int code = OpenFolder(folder, trimmed);
    if (code == DosOk) return true;
    if (code != DosFileNotFound) {
        Complain("cannot open the folder " + trimmed + ": " + LastFileError());
        return false;
    }
    // Only the last part is made, and never through a link: the parent is the user's.
    const std::size_t slash = trimmed.rfind('/');
    Folder parent;
    code = OpenFolder(parent, slash == std::string::npos ? std::string(".")
                              : slash == 0               ? std::string("/")
                                                         : trimmed.substr(0, slash));
    // Without a slash, npos + 1 wraps to 0 and the whole text is the name: "out" is made in ".",
    // "/out" in "/", and "a/out" in "a".
    if (code == DosOk) code = OpenSubfolder(folder, parent, trimmed.substr(slash + 1), true);
    CloseFolder(parent);
    if (code == DosOk) {
        folder.Path = trimmed;
        return true;
    }
    Complain("cannot make the folder " + trimmed + ": " +
             (code == DosAccessDenied
                  ? "not allowed, or a symbolic link that leads nowhere is there"
                  : LastFileError()));
    return false;
}

bool MakeFolder(const std::string& path) {
    Folder folder;
    const bool made = OpenOrMakeFolder(path, folder);
    // Closed whether or not it was made; the caller wants just the folder's existence.
    CloseFolder(folder);
    return made;
}
