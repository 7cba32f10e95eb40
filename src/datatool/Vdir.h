// A vdir: a folder of collections, each a folder of item files, one item a file named by a
// name of its own and the collection's extension. The vdir's own path is the user's and may
// pass through symbolic links; a collection that is a link, or anything but a folder, is
// refused, and every file of a collection is reached from its folder, never through a link.
// Export and sync open, read and write vdirs through this alone.
#pragma once
#include "host/Host.h"

#include <deque>
#include <string>
#include <vector>

struct VdirCollection {
    std::string Name;
    const char* Extension; // of its item files
    Folder In;             // closed while it is not there (or was refused)
};

struct Vdir {
    Vdir() = default;
    ~Vdir();
    Vdir(const Vdir&) = delete;
    Vdir& operator=(const Vdir&) = delete;

    std::string Path; // as the user named it
    Folder Root;      // closed while the vdir is not there
    std::vector<VdirCollection> Collections;
};

// How a command takes a collection it cannot use (a symbolic link, no folder, one that cannot be
// opened): sync refuses the whole vdir, and changes nothing; an export leaves that collection
// out and writes the others. Each is said.
enum class Refusal { WholeVdir, Collection };

// The vdir at path and its collections opened; with make, made (the vdir's last part, and each
// collection) where they are not there, else a vdir that is not there has none of them. False
// (said) when the vdir cannot be opened or listed, or a collection is refused and the refusal
// is the whole vdir's; a collection refused alone is left closed (said), and refused set.
bool OpenVdir(Vdir& vdir, const std::string& path, std::vector<VdirCollection> collections,
              bool make, Refusal refusal, bool& refused);
// The entries of an open collection, sorted by name; false (said, with after) when it cannot be
// listed.
bool ListCollection(const Vdir& vdir, const VdirCollection& collection,
                    std::vector<FolderEntry>& entries, const char* after);
// A name of an item file of the extension: not hidden, and more than the extension.
bool IsItemFile(const std::string& name, const char* extension);
// The name an item's file takes from its UID (the extension not included): the UID where it is
// safe for a file name, as vdirsyncer names the files it writes, else the UID's hash; never a
// path.
std::string FileNameOfUid(const std::string& uid);

// What a command writes into a vdir's collections: item files, and the files it removes.
class VdirChange {
  public:
    // A file lands alone, flushed and renamed at once; or with the commit of the whole change,
    // set aside (closed) until then, so that a change of thousands of files holds no descriptor
    // per file.
    enum class Landing { AtOnce, WithTheCommit };

    VdirChange() = default;
    ~VdirChange(); // what did not land is discarded
    VdirChange(const VdirChange&) = delete;
    VdirChange& operator=(const VdirChange&) = delete;

    // The text as the file name of the folder, never through a link; false (said, with after)
    // when it cannot be written.
    bool Write(const Folder& folder, const std::string& name, const std::string& text,
               Landing landing, const char* after);
    void Remove(const Folder& folder, const std::string& name);
    // The files set aside for the commit.
    std::vector<StagedFile*> Staged();

    std::deque<StagedFile> Files;
    std::vector<StagedRemoval> Removals;
};
