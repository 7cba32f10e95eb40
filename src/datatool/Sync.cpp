// sync: sync-out, vdirsyncer (when a configuration is given), sync-in, and vdirsyncer again
// when sync-in wrote into the vdir, so that the data files, the vdir and the server end in step.
#include "datatool/Commands.h"
#include "datatool/Syncing.h"
#include "host/Host.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr std::size_t MostConfigFile = 1024 * 1024; // a vdirsyncer configuration is far less

// vdirsyncer -c config WORDS..., with nothing to answer on its input; its status, or -1 when
// it could not be started.
int RunVdirsyncer(const std::string& config, const std::vector<std::string>& args) {
    std::vector<std::string> words = {"vdirsyncer", "-c", config};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    std::fflush(stdout);
    const int started = posix_spawnp(&child, "vdirsyncer", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int SyncCommand(const Words& words) {
    ParsedWords parsed;
    std::set<std::string> forced;
    if (!ParseWords(words, {{"--config", true}, {"--force-delete", true}}, parsed) ||
        !ForcedCollections(parsed, forced))
        return ExitFailed;
    const Words vdir = parsed.Rest;
    Words in = vdir;
    for (const std::string& name : forced) in.insert(in.end(), {"--force-delete", name});
    const std::string config = FromStart(parsed.Value("--config"));
    if (std::string text; !config.empty() && ReadWholeFile(config, text, MostConfigFile) != DosOk) {
        Complain("cannot read the vdirsyncer configuration " + config + ": " + LastFileError());
        return ExitFailed;
    }
    std::vector<std::string> emptiedOut;
    int out = SyncOut(vdir, emptiedOut);
    if (out == ExitFailed) return ExitFailed;
    bool synced = false;
    if (config.empty()) {
        std::printf("sync: no --config given, so vdirsyncer was not run\n");
    } else {
        int status = RunVdirsyncer(config, {"discover", "--no-list"});
        if (status == -1) {
            std::printf("sync: vdirsyncer is not installed, so it was not run\n");
        } else {
            // A collection emptied on purpose, in the organiser or on the server (the user
            // named it), emptied on the other side too.
            std::set<std::string> emptied(forced);
            emptied.insert(emptiedOut.begin(), emptiedOut.end());
            for (const std::string& pair : emptied)
                if (status == 0) status = RunVdirsyncer(config, {"sync", "--force-delete", pair});
            if (status == 0) status = RunVdirsyncer(config, {"sync"});
            if (status != 0) std::printf("sync: vdirsyncer failed (status %d)\n", status);
            synced = status == 0;
            if (status != 0) out = ExitFindings;
        }
    }
    bool wroteVdir = false;
    const int result = SyncIn(in, wroteVdir);
    if (result == ExitFailed) return ExitFailed;
    // What sync-in wrote into the folder (a conflict's versions, a page that took in an event)
    // goes to the server now, not at the next sync.
    if (synced && wroteVdir && RunVdirsyncer(config, {"sync"}) != 0) {
        std::printf("sync: vdirsyncer failed\n");
        return ExitFindings;
    }
    return out == ExitDone && result == ExitDone ? ExitDone : ExitFindings;
}
