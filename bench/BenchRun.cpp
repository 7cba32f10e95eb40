#include "BenchRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ; // the bench's environment, handed on to every child

namespace bench {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const fs::path& dir,
                            const std::string& stdoutFile,
                            const std::vector<std::string>& extraEnv) {
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    const int out =
        stdoutFile.empty() ? null : ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    for (const std::string& entry : extraEnv) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execve(args[0], args.data(), environ);
    ::_exit(127);
}

} // namespace

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

pid_t StartProcess(const std::vector<std::string>& argv, const fs::path& dir,
                   const std::vector<std::string>& extraEnv) {
    const pid_t pid = ::fork();
    if (pid == 0) ExecChild(argv, dir, "", extraEnv);
    return pid;
}

ProcessRun RunProcess(const std::vector<std::string>& argv, const fs::path& dir,
                      const std::string& stdoutFile, const std::vector<std::string>& extraEnv) {
    ProcessRun run;
    const double start = Seconds();
    const pid_t pid = ::fork();
    if (pid == 0) ExecChild(argv, dir, stdoutFile, extraEnv);
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    run.Seconds = Seconds() - start;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.MaxRssKb = usage.ru_maxrss;
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> Interleaved(int repetitions,
                                const std::vector<std::function<double()>>& measures) {
    for (const auto& measure : measures) measure();
    std::vector<std::vector<double>> samples(measures.size());
    for (int r = 0; r < repetitions; ++r)
        for (std::size_t i = 0; i < measures.size(); ++i) samples[i].push_back(measures[i]());
    std::vector<double> medians;
    for (auto& s : samples) medians.push_back(Median(s));
    return medians;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

long StatusField(pid_t pid, const std::string& field) {
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

long ContextSwitches(pid_t pid) {
    long sum = 0;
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
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path candidate = fs::path(dir) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return "";
}

} // namespace bench
