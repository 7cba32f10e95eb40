/*
 * Runs child programs for the benchmarks and reads figures about them from /proc. Timed and
 * background runs go through Spawn, and RunProcess adds the wait and the clock around it.
 * PeakRssAtExit forks and traces its child instead, because it must stop the program at the moment
 * of exit to read its memory. The /proc readers take the pid of a process that still exists; the
 * context switch and CPU figures are running totals, so a caller measures an interval by
 * subtracting two readings.
 */
#include "BenchRun.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ; // the bench's environment, handed on to every child

namespace bench {

namespace {

namespace fs = std::filesystem;

// Spawns without copying the bench's memory (posix_spawn uses vfork), so a large buffer of
// the bench never slows a child's start.
pid_t Spawn(const std::vector<std::string>& argv, const fs::path& dir,
            const std::string& stdoutFile, const std::vector<std::string>& extraEnv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so a relative stdoutFile, and a relative
    // argv[0] as well, is resolved from dir.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args, env;
    // The arrays borrow the strings' own buffers, which outlive the call; the casts only satisfy
    // the C signature. Both arrays must end in a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    for (const std::string& e : extraEnv) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv must be non-empty and begin with a path, such as
    // one from FindProgram. Errors come back as the return value, and the pid is then unspecified,
    // hence the reset to -1.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pid_t StartProcess(const std::vector<std::string>& argv, const fs::path& dir,
                   const std::vector<std::string>& extraEnv) {
    // The caller owns the child and has to reap it with waitpid, or it stays a zombie after it
    // ends.
    return Spawn(argv, dir, "", extraEnv);
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const fs::path& dir,
                      const std::string& stdoutFile, const std::vector<std::string>& extraEnv) {
    ProcessRun run;
    const double start = Seconds();
    const pid_t pid = Spawn(argv, dir, stdoutFile, extraEnv);
    // The defaults stand for a failed start: ExitCode -1 with Seconds 0. A child ended by a signal
    // also gives -1, but with its time filled in.
    if (pid < 0) return run;
    int status = 0;
    // A signal handled by the bench can interrupt the wait; without the retry the child would be
    // left unreaped and its status read as 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    run.Seconds = Seconds() - start;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

long PeakRssAtExit(const std::vector<std::string>& argv, const fs::path& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        // _exit skips the exit handlers and the stdio buffers copied from the bench, which would
        // otherwise be flushed a second time.
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0); // stopped by the exec
    // A traced child stops once its exec succeeds. If chdir or exec failed it has exited with 127
    // instead and is already reaped by this wait.
    if (!WIFSTOPPED(status)) return -1;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    long peak = -1;
    while (::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        // Any other stop is a signal on its way to the program, and it is handed on when the
        // program continues, so that it behaves as it would untraced.
        long signal = WSTOPSIG(status);
        // The exit event is encoded above the stop signal: with SIGTRAP 5 and PTRACE_EVENT_EXIT 6
        // the shifted status is 0x605. The address space still exists at this stop; once the
        // process is a zombie, VmHWM is gone from its status.
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            peak = StatusField(pid, "VmHWM"); // the program's own memory, about to go
            // This SIGTRAP comes from tracing and must not be delivered to the program.
            signal = 0;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(signal));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

// Takes a copy, so the caller's order is kept. {4, 1, 3} gives 3, {4, 1, 3, 2} gives 2.5, and no
// values give 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> Interleaved(int repetitions,
                                const std::vector<std::function<double()>>& measures) {
    // The results of this round are discarded, so the cost of cold caches stays out of the
    // samples.
    for (const auto& measure : measures) measure();
    std::vector<std::vector<double>> samples(measures.size());
    // Two measures A and B with three repetitions run as A B A B A B, which spreads a slow spell
    // of the machine over both.
    for (int r = 0; r < repetitions; ++r)
        for (std::size_t i = 0; i < measures.size(); ++i) samples[i].push_back(measures[i]());
    std::vector<double> medians;
    for (auto& s : samples) medians.push_back(Median(s));
    return medians;
}

// A file that cannot be opened reads as empty text, which StatusField turns into -1 and
// ContextSwitches counts as nothing.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The name must stand at the start of the line and be followed by its colon. For "VmHWM:   5120
// kB" atol skips the blanks, stops at the unit and gives 5120.
long StatusField(pid_t pid, const std::string& field) {
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

long ContextSwitches(pid_t pid) {
    long sum = 0;
    // With an error code, a process already gone gives an empty listing and a sum of 0 instead of
    // an exception.
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream in(ReadFile(task.path() / "status"));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                sum += std::atol(line.c_str() + line.find(':') + 1);
    }
    return sum;
}

long CpuTicks(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // Fields after the command name, which ends at the last ')': state is field 3, utime 14.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Counting starts at 3 to keep the field numbers of the proc manual. Fields are read as
    // strings because the first, the state, is a letter.
    for (int n = 3; in >> field; ++n) {
        if (n == 14) utime = std::atol(field.c_str());
        if (n == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // The first match in PATH order wins, as in a shell; the fallback applies only when PATH is
    // unset.
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

} // namespace bench
