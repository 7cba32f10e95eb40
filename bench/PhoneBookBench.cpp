// Times the phone book on a book of 100,000 entries: opening it, the list (first page and
// every page), find with a narrow key and with the empty key, and the scan for a free entry.
// Usage: PhoneBookBench [path of paperlantern-headless] [entries]
#include "storage/PhoneFile.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef HEADLESS_BINARY
#define HEADLESS_BINARY "paperlantern-headless"
#endif
#ifndef HELP_DAT
#define HELP_DAT ""
#endif

namespace {

namespace fs = std::filesystem;

// Replaces the whole book with entries Entry000000, Entry000001 and so on. The name takes 11
// characters plus its terminator for up to six digits, within the 16 of the buffer.
void WriteBook(const fs::path& dir, int count) {
    std::ofstream out(dir / "HPHONE.dat", std::ios::binary);
    char name[16];
    for (int n = 0; n < count; ++n) {
        PhoneRecord record{};
        std::snprintf(name, sizeof name, "Entry%06d", n);
        SetText(record.Name, name);
        SetText(record.Phone, std::to_string(n));
        SetText(record.Street, "1 Long Road");
        out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
}

std::string Repeat(const std::string& line, int times) {
    std::string text;
    // Reserving first avoids repeated regrowth: 100,000 lines of "key Space" with their newlines
    // come to 1,000,000 bytes.
    text.reserve(line.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

// Seconds one scripted run takes; the book file is written afresh each time so no run
// sees another's changes.
double TimeRun(const std::string& binary, const fs::path& dir, const std::string& script,
               int& exitCode) {
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program reads it.
    std::ofstream(dir / "script.txt") << script;
    std::string command =
        "cd '" + dir.string() + "' && '" + binary + "' script.txt > output.txt 2>&1";
    // The interval includes starting the shell and the program as well as the script itself; the
    // "start and quit" measure shows how much of the other figures that is.
    auto start = std::chrono::steady_clock::now();
    int status = std::system(command.c_str());
    auto stop = std::chrono::steady_clock::now();
    // The status is that of the shell, which passes on the program's exit code and also fails when
    // the cd does.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return std::chrono::duration<double>(stop - start).count();
}

struct Measure {
    const char* Name;
    std::string Script;
};

} // namespace

int main(int argc, char** argv) {
    // The program is run after a cd into the scratch directory, so a relative path with a slash
    // would be looked up there; a bare name is found through PATH.
    std::string binary = argc > 1 ? argv[1] : HEADLESS_BINARY;
    int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    // atoi gives 0 for text that is not a number, so such an argument ends up as a book of one
    // entry.
    if (count < 1) count = 1;
    // The process id keeps two benches running at once out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("phonebench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    if (*HELP_DAT) fs::copy_file(HELP_DAT, dir / "HELP.DAT", fs::copy_options::overwrite_existing);
    // Rounds up to whole pages of 20: 100,000 entries give 5,000 and 41 give 3.
    int pages = (count + 19) / 20;
    const std::string quit = "key Esc\nkey Esc\n";
    // The scripts depend on the book's size. Apart from case, "entry09999" begins the names
    // Entry099990 to Entry099999, so the ten matches need at least 100,000 entries. The two
    // longest scripts grow with the count, one key for each page or each entry, so that they reach
    // the end of a book of any size.
    const std::vector<Measure> measures = {
        {"start and quit", "key Esc\n"},
        {"open the book", "key p\n" + quit},
        {"open, last entry", "key p\nkey End\n" + quit},
        {"list, first page", "key p\nkey l\nkey Esc\n" + quit},
        {"list, every page", "key p\nkey l\n" + Repeat("key l\n", pages) + quit},
        {"find, ten matches", "key p\nkey f\ntype entry09999\nkey Enter\nkey Esc\n" + quit},
        {"find, every entry", "key p\nkey f\nkey Enter\n" + Repeat("key Space\n", count) + quit},
        {"add, scan for a free entry", "key p\nkey a\nkey Esc\n" + quit},
    };
    std::printf("%d entries, %s\n", count, binary.c_str());
    int failures = 0;
    for (const Measure& m : measures) {
        // Written outside the timed part, so the cost of creating the book is in no figure.
        WriteBook(dir, count);
        int exitCode = 0;
        double seconds = TimeRun(binary, dir, m.Script, exitCode);
        std::printf("%-28s %8.3f s  exit %d\n", m.Name, seconds, exitCode);
        // A failed run is counted and the rest still go ahead; the exit code of the bench reports
        // it at the end.
        if (exitCode != 0) ++failures;
    }
    // With an error code, a failed clean-up does not throw and cannot change the result.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return failures == 0 ? 0 : 1;
}
