/*
 * Looks for a module file near the running program, opens it with dlopen and calls its entry
 * function to get the table. A table is accepted when its leading int equals the wanted version;
 * otherwise Module stays null and Failure says why.
 */
#include "datatool/LoadedModule.h"

#include <dlfcn.h>
#include <filesystem>
#include <vector>

LoadedModule<void> LoadModule(const char* file, const char* entry, int version, const char* what) {
    LoadedModule<void> result;
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", failed);
    std::vector<std::filesystem::path> places;
    if (!failed) {
        places.push_back(program.parent_path() / file);
        places.push_back(program.parent_path() / PAPERLANTERN_MODULE_DIR / file);
    }
    for (const std::filesystem::path& place : places) {
        void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // A file that is not there leaves Failure alone, so the first place's reason survives.
            if (std::filesystem::exists(place, failed)) result.Failure = dlerror();
            continue;
        }
        const auto tableOf = reinterpret_cast<const void* (*)()>(dlsym(handle, entry));
        const void* table = tableOf != nullptr ? tableOf() : nullptr;
        // Every table starts with its version.
        if (table != nullptr && *static_cast<const int*>(table) == version) {
            // Failure may still hold that reason here, so test Module for success.
            result.Module = table;
            return result;
        }
        result.Failure = place.string() + " is not this version's " + what;
    }
    if (result.Failure.empty()) result.Failure = std::string("no ") + file + " found";
    return result;
}
