// check: what in the data files the organiser would stumble over, and with --repair the
// damage that can be mended without a guess: a trailing fragment, a length byte past its
// field's capacity.
#include "app/DataCommands.h"
#include "exchange/DataSet.h"
#include "pc/Clock.h"
#include "pc/CodePage437.h"
#include "storage/DateTexts.h"
#include "storage/Numbers.h"
#include "storage/RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <sys/stat.h>

namespace {

// The names are relative, as are those of the backup folder, so the whole command works on the
// current directory.
constexpr const char* SettingsFile = "dezo.cfg";
constexpr const char* PhoneNotesFile = "HPHNOTE.DAT"; // a note-record file no screen opens
constexpr int SettingsLines = 15;
constexpr std::size_t SettingsReadLimit = 64 * 1024;

// Which settings lines hold numbers (the others are texts), from line 1.
constexpr bool NumberLine[SettingsLines] = {false, true,  true,  true, true, true, true, true,
                                            true,  false, false, true, true, true, true};

// One byte to overwrite, at an offset from the start of the file, not of its record. The text
// behind the length byte is not touched.
struct Mend {
    uint64_t Offset; // where the clamped length byte goes
    uint8_t Length;
};

// What one file needs: its problems, and the mends --repair makes.
struct FileCheck {
    // Serves both as the path to open and as the label in front of each printed line.
    std::string Name;
    // The fragment and each mend add exactly one problem when they are noted. CheckCommand relies
    // on this when it subtracts the mends from the problems to see what is left, so a new kind of
    // mend has to add its own problem too.
    std::vector<std::string> Problems;
    // Stays 0 for a missing file. Repair cuts to it and takes it as the upper bound for the mends.
    uint64_t WholeSize = 0; // the size cut to whole records
    bool Fragment = false;
    std::vector<Mend> Mends;
    bool Mendable() const { return Fragment || !Mends.empty(); }
};

// Texts in the files are in code page 437, while the report is written in UTF-8.
std::string Quoted(const std::string& cp437) {
    return "\"" + Cp437ToUtf8(cp437) + "\"";
}

// Notes a length byte greater than the field's capacity, and the mend that sets it to that
// capacity. The text must lie inside the record, since its offset comes from subtracting the two
// addresses, and its length must be its first byte, since the mend is written at that offset. A
// 70-place note line with length 200 gives one problem and a mend of 70; a length of exactly 70
// passes.
template <std::size_t Capacity>
void CheckLength(FileCheck& check, uint64_t recordOffset, const uint8_t* record,
                 const LengthText<Capacity>& text, int64_t n, const char* field) {
    if (text.Length <= Capacity) return;
    const auto offset = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(&text) - record);
    check.Problems.push_back("record " + std::to_string(n + 1) + ": " + field + " length " +
                             std::to_string(text.Length) + " is past its " +
                             std::to_string(Capacity) + " places");
    check.Mends.push_back({recordOffset + offset, static_cast<uint8_t>(Capacity)});
}

// The size, the fragment and the record count of the file, or false when it is missing.
bool Measure(FileCheck& check, uint32_t recordSize, int64_t& records, bool& failed) {
    struct stat info {};
    failed = false;
    if (stat(check.Name.c_str(), &info) != 0) {
        // A missing file is no problem: the check stays empty and the caller returns it as it is.
        // Other errors are reported, since nothing can be said of the contents.
        if (errno != ENOENT) {
            check.Problems.push_back(std::string("cannot be read: ") + std::strerror(errno));
            failed = true;
        }
        return false;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    // The division drops the remainder. With records of 300 bytes, say, a file of 1000 bytes has 3
    // records and a whole size of 900, and its last 100 bytes are the fragment.
    records = static_cast<int64_t>(size / recordSize);
    check.WholeSize = static_cast<uint64_t>(records) * recordSize;
    if (check.WholeSize != size) {
        check.Fragment = true;
        check.Problems.push_back(std::to_string(size - check.WholeSize) +
                                 " bytes past the last whole record");
    }
    return true;
}

FileCheck CheckPhoneFile(bool& failed) {
    FileCheck check;
    check.Name = PhoneFileName;
    int64_t records = 0;
    if (!Measure(check, PhoneRecordSize, records, failed)) return check;
    RecordScanOf<PhoneRecord> scan(check.Name, RecordScan::Access::ReadOnly);
    for (int64_t n = 0; n < scan.Records(); ++n) {
        const PhoneRecord* entry = scan.Read(n);
        // One unreadable entry does not end the scan; the entries after it are still checked.
        if (entry == nullptr) {
            check.Problems.push_back("entry " + std::to_string(n + 1) + " cannot be read");
            failed = true;
            continue;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(entry);
        // Widened before the multiplication, so that the offset is computed in 64 bits.
        const uint64_t at = static_cast<uint64_t>(n) * PhoneRecordSize;
        CheckLength(check, at, bytes, entry->Name, n, "NAME");
        CheckLength(check, at, bytes, entry->Phone, n, "PHONE");
        CheckLength(check, at, bytes, entry->Street, n, "STREET");
        CheckLength(check, at, bytes, entry->City, n, "CITY");
        CheckLength(check, at, bytes, entry->State, n, "STATE");
        CheckLength(check, at, bytes, entry->Zip, n, "ZIP");
        for (const LengthText<70>& line : entry->NoteLines)
            CheckLength(check, at, bytes, line, n, "note line");
    }
    return check;
}

// Checks a file of note records. The Title's length is checked in all of them; what the Title says
// matters only to the calendar and the reminders. With a null module only the lengths are checked.
// The date findings get no mend, as the right date would have to be guessed, so they remain after
// a repair.
FileCheck CheckNoteFile(const char* name, const ModuleInfo* module, bool& failed) {
    FileCheck check;
    check.Name = name;
    int64_t records = 0;
    if (!Measure(check, NoteRecordSize, records, failed)) return check;
    RecordScanOf<NoteRecord> scan(check.Name, RecordScan::Access::ReadOnly);
    std::map<std::string, int64_t> pageOf; // date text -> the first page that carries it
    for (int64_t n = 0; n < scan.Records(); ++n) {
        const NoteRecord* record = scan.Read(n);
        if (record == nullptr) {
            check.Problems.push_back("record " + std::to_string(n + 1) + " cannot be read");
            failed = true;
            continue;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(record);
        CheckLength(check, static_cast<uint64_t>(n) * NoteRecordSize, bytes, record->Title, n,
                    "Title");
        // Comes after the length check, so a bad length byte is found in a blank record too. A
        // blank record has no date to judge.
        if (module == nullptr || IsBlankRecord(*record)) continue;
        const std::string title = TextOf(record->Title);
        const std::string where = "record " + std::to_string(n + 1) + " " + Quoted(title);
        if (module->Id == Module::Calendar) {
            int y = 0, m = 0, d = 0;
            if (!ReadDateText(title, y, m, d)) {
                check.Problems.push_back(where + ": the Title is no date, so the calendar never "
                                                 "shows the page");
            } else if (auto [it, added] = pageOf.emplace(title, n); !added) {
                // emplace leaves an existing entry alone, so later pages are all reported against
                // the first. With one date on records 4, 9 and 12, both 9 and 12 name record 4.
                check.Problems.push_back(where + ": a second page for the date of record " +
                                         std::to_string(it->second + 1) +
                                         "; the calendar shows only the first");
            }
        }
        if (module->Id == Module::Reminders && n < ListSlots) {
            int m = 0, d = 0;
            // ReminderDate gives no year, so ReminderBaseYear decides how many days February has.
            // The month is tested before DaysInMonth is asked, which keeps month 0 away from it.
            ReminderDate(record->Title, m, d);
            if (m < 1 || d < 1 || d > DaysInMonth(ReminderBaseYear, m))
                check.Problems.push_back(where + ": the start-up check reads no date from it "
                                                 "(month and day go in with two digits)");
        }
    }
    return check;
}

// Follows the settings line by line and stops at the first line that throws off those after it. A
// missing file is no problem. Nothing here is mendable, so --repair leaves the settings alone.
FileCheck CheckSettings(bool& failed) {
    FileCheck check;
    check.Name = SettingsFile;
    std::string text;
    const int code = ReadWholeFile(SettingsFile, text, SettingsReadLimit);
    if (code == DosFileNotFound) return check;
    if (code != DosOk) {
        check.Problems.push_back("cannot be read (DOS error " + std::to_string(code) +
                                 "): the organiser uses the defaults and never rewrites it");
        failed = true;
        return check;
    }
    // Without a Ctrl-Z, find returns npos and substr keeps the whole text.
    text = text.substr(0, text.find('\x1A')); // Ctrl-Z ends the file
    std::vector<std::string> lines;
    // A line end at the very end of the text adds no empty line: "a\r\nb\r\n" gives two lines. A
    // last line without its line end still counts, and an empty text gives none.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() < SettingsLines)
        check.Problems.push_back("only " + std::to_string(lines.size()) + " of its " +
                                 std::to_string(SettingsLines) +
                                 " lines: the settings past them read as 0");
    for (std::size_t i = 0; i < lines.size() && i < SettingsLines; ++i) {
        if (!NumberLine[i]) continue;
        std::string token = lines[i];
        const std::size_t first = token.find_first_not_of(" \t");
        // Going on would be misleading: the number is taken from the next line instead, so the
        // lines below no longer match their places in NumberLine.
        if (first == std::string::npos) {
            check.Problems.push_back("line " + std::to_string(i + 1) +
                                     " is empty where a number goes: every later setting is "
                                     "read one line down");
            break;
        }
        // Takes the first word of the line: "  25 rows" has first = 2 and the next blank at 4,
        // which gives "25". With no blank after the word the count is huge, and substr stops at
        // the end of the line.
        token = token.substr(first, token.find_first_of(" \t", first) - first);
        long value = 0;
        if (!ParseNumber(token, value)) {
            check.Problems.push_back("line " + std::to_string(i + 1) + " " + Quoted(token) +
                                     " is no number: it and every later setting read as 0");
            break;
        }
    }
    return check;
}

// Names the folder by local time to the second, as in "backups/repair-19930105-093000".
// CheckCommand calls it once per run, so that all the files repaired together are backed up in one
// place.
std::string RepairFolder() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "backups/repair-%Y%m%d-%H%M%S", &local);
    return name;
}

// A byte-for-byte copy of the file in the folder, flushed, before the file is changed.
bool BackUp(const std::string& name, const std::string& folder) {
    // The result is ignored because the folder is usually there already; if it could not be made,
    // the next mkdir fails.
    mkdir("backups", 0700);
    // An existing folder is accepted, since the second file repaired in a run goes where the first
    // one went.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    StagedFile copy;
    if (StageFile(copy, folder + "/" + name, false) != DosOk) return false;
    std::string contents;
    DosFile from;
    uint64_t size = 0;
    if (DosOpenForReading(from, name) != DosOk || DosFileSize(from, size) != DosOk) {
        DiscardStaged(copy);
        return false;
    }
    constexpr std::size_t Chunk = 1 << 20;
    std::vector<uint8_t> buffer(Chunk);
    bool ok = true;
    // Reads may come back short, so the position moves on by what was read. A read of 0 bytes
    // before the expected size counts as a failure; without that test the loop would never end. An
    // empty file skips the loop and gets an empty copy.
    for (uint64_t at = 0; ok && at < size;) {
        std::size_t got = 0;
        ok = DosSeek(from, at) == DosOk && DosRead(from, buffer.data(), Chunk, got) == DosOk &&
             got > 0 && StagedWrite(copy, at, buffer.data(), got) == DosOk;
        at += got;
    }
    (void)DosClose(from); // only read
    // The copy is flushed before it is committed, and a failure at any step skips the rest and
    // discards it.
    ok = ok && FlushStaged(copy) == DosOk && CommitStaged(copy) == DosOk;
    if (!ok) DiscardStaged(copy);
    return ok;
}

// Changes a file only once its backup is committed. The cut and the mends are gathered in a staged
// file and committed together, so that a failure halfway does not leave the file partly mended.
bool Repair(const FileCheck& check, const std::string& folder) {
    if (!BackUp(check.Name, folder)) {
        Complain("cannot back " + check.Name + " up in " + folder + ": it is left as it is");
        return false;
    }
    StagedFile staged;
    bool ok = StageFile(staged, check.Name, true) == DosOk;
    // The cut comes first, and the mends below must lie within it: a write past the whole size
    // would make the file longer again.
    if (ok && check.Fragment) ok = StagedCut(staged, check.WholeSize) == DosOk;
    for (const Mend& mend : check.Mends)
        if (ok && mend.Offset < check.WholeSize)
            ok = StagedWrite(staged, mend.Offset, &mend.Length, 1) == DosOk;
    ok = ok && FlushStaged(staged) == DosOk && CommitStaged(staged) == DosOk;
    if (!ok) {
        DiscardStaged(staged);
        Complain("cannot repair " + check.Name + ": it is left as it was");
        return false;
    }
    if (check.Fragment)
        std::printf("%s: repaired: cut to %llu bytes, its whole records\n", check.Name.c_str(),
                    static_cast<unsigned long long>(check.WholeSize));
    if (!check.Mends.empty())
        std::printf("%s: repaired: %zu length bytes set to their field's capacity\n",
                    check.Name.c_str(), check.Mends.size());
    return true;
}

} // namespace

// Checks every file first and prints all the problems before anything is changed, so the report
// describes the files as they were found. With --repair it then mends what it can. ExitFailed
// takes precedence over ExitFindings, which means that problems remain, and ExitDone means that
// none do.
int CheckCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--repair", false}}, parsed)) return ExitFailed;
    if (!parsed.Rest.empty()) {
        Complain("check takes no " + parsed.Rest[0] + " (see check --help)");
        return ExitFailed;
    }
    const bool repair = parsed.Has("--repair");
    bool failed = false;
    std::vector<FileCheck> checks;
    checks.push_back(CheckPhoneFile(failed));
    // The phone file has a record layout of its own and was checked above; the other modules share
    // the note record.
    for (const ModuleInfo& module : Modules)
        if (module.Id != Module::Phone)
            checks.push_back(CheckNoteFile(module.FileName, &module, failed));
    checks.push_back(CheckNoteFile(PhoneNotesFile, nullptr, failed));
    checks.push_back(CheckSettings(failed));

    int problems = 0, left = 0;
    for (const FileCheck& check : checks)
        for (const std::string& problem : check.Problems) {
            std::printf("%s: %s\n", check.Name.c_str(), problem.c_str());
            ++problems;
        }
    if (repair) {
        const bool anyMendable = std::any_of(checks.begin(), checks.end(),
                                             [](const FileCheck& c) { return c.Mendable(); });
        // The data directory is taken and a backup folder named only when there is something to
        // mend, so --repair on files without mendable damage writes nothing.
        if (anyMendable) {
            if (!TakeDataDirectory(false)) return ExitFailed;
            const std::string folder = RepairFolder();
            // A file that cannot be repaired does not keep the others from being repaired, but it
            // makes the command fail.
            for (const FileCheck& check : checks)
                if (check.Mendable() && !Repair(check, folder)) failed = true;
            std::printf("backups of the repaired files: %s/\n", folder.c_str());
        }
        // Counts what a repair cannot mend. A file with a fragment, two bad length bytes and a
        // second page for a date has 4 problems, of which 3 are mended and 1 is left.
        for (const FileCheck& check : checks) {
            int mended = check.Fragment ? 1 : 0;
            mended += static_cast<int>(check.Mends.size());
            left += static_cast<int>(check.Problems.size()) - mended;
        }
    } else {
        left = problems;
    }
    if (problems == 0) std::printf("every data file is sound\n");
    // Output still in the buffer may fail to be written, on a full disk for instance; a report
    // that was not delivered counts as a failure.
    if (std::fflush(stdout) != 0 || failed) return ExitFailed;
    return left > 0 ? ExitFindings : ExitDone;
}
