/*
 * Opens a folder of item folders, lists them, and writes their files through the open folders;
 * joined paths serve only the messages. OpenVdir fills a Vdir, whose destructor closes what was
 * opened. A VdirChange collects staged files and removals for a commit its caller makes, and
 * discards what is still staged when it goes. It keeps the addresses of the folders given to
 * Remove, so these must outlive the commit.
 */
#include "datatool/Vdir.h"

#include "datatool/Output.h"
#include "model/Complain.h"
#include "model/Identity.h"
#include "text/Ascii.h"

#include <cstring>

#include <algorithm>
#include <cstring>

Vdir::~Vdir() {
    for (VdirCollection& collection : Collections) CloseFolder(collection.In);
    CloseFolder(Root);
}

bool OpenVdir(Vdir& vdir, const std::string& path, std::vector<VdirCollection> collections,
              bool make, Refusal refusal, bool& refused) {
    const bool whole = refusal == Refusal::WholeVdir;
    const std::string after = whole ? "; nothing was changed" : "";
    vdir.Path = path;
    // Stored before anything is opened, so that a false return halfway leaves the collections
    // opened so far to the destructor.
    vdir.Collections = std::move(collections);
    refused = false;
    if (make) {
        if (!OpenOrMakeFolder(path, vdir.Root)) return false;
    } else if (int code = OpenFolder(vdir.Root, path); code != DosOk) {
        if (code == DosFileNotFound) return true; // none of its collections is there
        Complain("cannot open " + path + ": " + LastFileError() + after);
        return false;
    }
    // What each collection is, as the vdir lists it: a link is never opened.
    std::vector<FolderEntry> entries;
    if (ListFolder(vdir.Root, entries) != DosOk) {
        Complain("cannot list " + path + ": " + LastFileError() + after);
        return false;
    }
    for (VdirCollection& collection : vdir.Collections) {
        const std::string at = path + "/" + collection.Name;
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) {
            return e.Name == collection.Name;
        });
        if (entry == entries.end() && !make) continue; // not there
        std::string why;
        if (entry != entries.end() && entry->Kind != EntryKind::Folder)
            why = at +
                  (entry->Kind == EntryKind::Link ? " is a symbolic link" : " is not a folder") +
                  (whole ? ": a collection is a folder of the vdir itself" : "; left alone");
        else if (OpenSubfolder(collection.In, vdir.Root, collection.Name, make) != DosOk)
            why = (whole ? "cannot open " : "cannot make ") + at + ": " + LastFileError();
        if (why.empty()) continue;
        Complain(why + after);
        if (whole) return false;
        // Reached only under Refusal::Collection: the loop goes on, so one link among three
        // collections costs that one alone.
        refused = true;
    }
    return true;
}

bool ListCollection(const Vdir& vdir, const VdirCollection& collection,
                    std::vector<FolderEntry>& entries, const char* after) {
    if (ListFolder(collection.In, entries) != DosOk) {
        Complain("cannot list " + vdir.Path + "/" + collection.Name + ": " + LastFileError() +
                 after);
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
    return true;
}

bool IsItemFile(const std::string& name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    // The length test must precede the subtraction, which would wrap for a name shorter than the
    // extension. With ".ics" (4), "a.ics" (5) is compared from position 1 and passes; "ics" stops
    // at the length test.
    return !name.empty() && name[0] != '.' && name.size() > n &&
           name.compare(name.size() - n, n, extension) == 0;
}

VdirChange::~VdirChange() {
    for (StagedFile& file : Files) DiscardStaged(file);
}

bool VdirChange::Write(const Folder& folder, const std::string& name, const std::string& text,
                       Landing landing, const char* after) {
    StagedFile alone;
    // Files is a deque, so that adding to it moves no StagedFile whose address Staged has handed
    // out.
    StagedFile& file = landing == Landing::AtOnce ? alone : Files.emplace_back();
    int code = StageFileIn(file, folder, name, false);
    if (code == DosOk) code = StagedWrite(file, 0, text.data(), text.size());
    if (landing == Landing::AtOnce) {
        if (code == DosOk) code = FlushStaged(file);
        if (code == DosOk) code = CommitStaged(file);
        DiscardStaged(file);
    } else if (code == DosOk) {
        code = CloseStaged(file);
    }
    if (code == DosOk) return true;
    // With Landing::WithTheCommit the failed file stays in Files and Staged still lists it, so a
    // false return must keep the caller from committing.
    Complain("cannot write " + folder.Path + "/" + name + ": " + LastFileError() + after);
    return false;
}

void VdirChange::Remove(const Folder& folder, const std::string& name) {
    Removals.push_back({&folder, name});
}

std::vector<StagedFile*> VdirChange::Staged() {
    std::vector<StagedFile*> staged;
    for (StagedFile& file : Files) staged.push_back(&file);
    return staged;
}

// One character outside ASCII letters, digits and "_.-+" sends the whole UID to its hash: "a-1" is
// kept, "a/1" is hashed. So is a leading dot, because IsItemFile passes over hidden names.
std::string FileNameOfUid(const std::string& uid) {
    const bool plain =
        !uid.empty() && uid[0] != '.' && std::all_of(uid.begin(), uid.end(), [](char c) {
            return IsAsciiDigit(c) || (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z') ||
                   std::strchr("_.-+", c) != nullptr;
        });
    return plain ? uid : HexOf(TextHash(uid));
}
