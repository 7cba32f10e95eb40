// Running and timing child processes, medians, and what /proc tells of a running one.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

struct ProcessRun {
    double Seconds = 0; // from just before the spawn to the child reaped
    int ExitCode = -1;  // -1 when it ended by a signal or could not start
};

// Runs argv[0] (a path) in dir with standard input, output and error on /dev/null, or the
// output on stdoutFile when one is named; extraEnv entries are NAME=VALUE.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                      const std::string& stdoutFile = "",
                      const std::vector<std::string>& extraEnv = {});
// Starts it the same way without waiting; returns the pid.
pid_t StartProcess(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                   const std::vector<std::string>& extraEnv = {});

// The peak resident memory (VmHWM, kB) of the program's own address space, read when it
// exits (it runs traced, so only for this figure); -1 when it did not exit with 0. The
// child's ru_maxrss cannot tell this: it keeps the spawning process's size from before exec.
long PeakRssAtExit(const std::vector<std::string>& argv, const std::filesystem::path& dir);

double Median(std::vector<double> values);
double Seconds(); // a monotonic clock

// Runs each of the measures once to warm up, then `repetitions` rounds of all of them in
// turn, so that ours and its limit see the same machine; returns each one's median.
std::vector<double> Interleaved(int repetitions,
                                const std::vector<std::function<double()>>& measures);

// From /proc/PID: the sum of voluntary and non-voluntary context switches over every thread,
// utime + stime in clock ticks, and the fields VmHWM (kB) and Threads of status.
long ContextSwitches(pid_t pid);
long CpuTicks(pid_t pid);
long StatusField(pid_t pid, const std::string& field);

// The first directory of PATH holding an executable of that name; empty when none.
std::string FindProgram(const std::string& name);
std::string ReadFile(const std::filesystem::path& file);

} // namespace bench
