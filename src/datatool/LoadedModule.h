// The modules the data tool loads at a command's first use (libical's codec, libnotify's
// notifier): a library only one command needs costs every other command nothing. Each module
// exports one function that gives its table of C functions, whose first member is its version.
#pragma once
#include <string>

template <class Table> struct LoadedModule {
    const Table* Module = nullptr;
    std::string Failure; // why it could not be loaded
};

// The table of the module file found beside the program (a build tree), else where the
// installation keeps it, when it is of this version; else none, and why (what names it).
LoadedModule<void> LoadModule(const char* file, const char* entry, int version, const char* what);

template <class Table>
LoadedModule<Table> LoadModuleOf(const char* file, const char* entry, int version,
                                 const char* what) {
    const LoadedModule<void> loaded = LoadModule(file, entry, version, what);
    return {static_cast<const Table*>(loaded.Module), loaded.Failure};
}
