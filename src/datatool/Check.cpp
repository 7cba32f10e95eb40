// check: what in the data files the organiser would stumble over, and with --repair the
// damage that can be mended without a guess: a record cut short (completed with zeros), a
// length byte past its field's capacity. A repair works under the directory's lock from the
// first look on, backs up every file it changes first, and changes them all together.
#include "datatool/Commands.h"
#include "model/Records.h"
#include "pc/Clock.h"
#include "storage/DateTexts.h"
#include "storage/Numbers.h"
#include "storage/RecordFile.h"
#include "text/Ascii.h"
#include "text/CodePage437.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

namespace {

constexpr const char* SettingsFile = "dezo.cfg";
constexpr const char* PhoneNotesFile = "HPHNOTE.DAT"; // a note-record file no screen opens
constexpr const char* BackupsFolder = "backups";
constexpr int SettingsLines = 15;
constexpr std::size_t SettingsReadLimit = 64 * 1024;
constexpr std::size_t CopyChunk = 1024 * 1024; // bytes of a backup copied at a time
constexpr int MostRepairFolders = 100;         // names tried for the repairs of one second

// Which settings lines hold numbers (the others are texts), from line 1.
constexpr bool NumberLine[SettingsLines] = {false, true,  true,  true, true, true, true, true,
                                            true,  false, false, true, true, true, true};

struct Mend {
    uint64_t Offset; // where the clamped length byte goes
    uint8_t Length;
};

// What one file needs: its problems, and the mends --repair makes with a line for each.
struct FileCheck {
    std::string Name;
    uint32_t RecordSize = 0;
    std::vector<std::string> Problems;
    uint64_t Size = 0;          // as checked
    uint64_t CutShortBytes = 0; // what is left of a record cut short at the end; 0 for none
    std::vector<Mend> Mends;
    std::vector<std::string> Repairs; // what the repair does, record by record
    bool Mendable() const { return CutShortBytes > 0 || !Mends.empty(); }
    int64_t WholeRecords() const { return static_cast<int64_t>(Size / RecordSize); }
};

std::string Quoted(const std::string& cp437) {
    return "\"" + Cp437ToUtf8(cp437) + "\"";
}

// A record as a repair line names it: "entry 6 "Smith, Anna"", "record 3".
template <std::size_t Capacity>
std::string RecordNamed(const char* word, int64_t n, const LengthText<Capacity>& name) {
    std::string text = TextOf(name);
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    std::replace(text.begin(), text.end(), '\0', ' ');
    return std::string(word) + " " + std::to_string(n + 1) +
           (text.empty() ? "" : " " + Quoted(text));
}

template <std::size_t Capacity>
void CheckLength(FileCheck& check, uint64_t recordOffset, const uint8_t* record,
                 const LengthText<Capacity>& text, int64_t n, const char* field,
                 const std::string& named) {
    if (text.Length <= Capacity) return;
    const auto offset = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(&text) - record);
    check.Problems.push_back("record " + std::to_string(n + 1) + ": " + field + " length " +
                             std::to_string(text.Length) + " is past its " +
                             std::to_string(Capacity) + " places");
    check.Mends.push_back({recordOffset + offset, static_cast<uint8_t>(Capacity)});
    check.Repairs.push_back(named + ": " + field + " length " + std::to_string(text.Length) +
                            " set to " + std::to_string(Capacity));
}

// Why a data file that is there cannot be opened: the system's words, or what stands in its
// place (a pipe, a device or a folder opens as no regular file).
std::string WhyUnopened(const std::string& name, int code) {
    const std::string why = LastFileError();
    if (code != DosAccessDenied) return why;
    Folder here;
    std::vector<FolderEntry> entries;
    const bool listed = OpenFolder(here, ".") == DosOk && ListFolder(here, entries) == DosOk;
    CloseFolder(here);
    if (!listed) return why;
    for (const FolderEntry& entry : entries) {
        if (!EqualsNoCase(entry.Name, name)) continue;
        if (entry.Kind == EntryKind::Folder) return "it is a folder";
        if (entry.Kind == EntryKind::Other) return "it is no regular file";
    }
    return why;
}

// The bytes of the file from offset to its end.
bool ReadTail(const std::string& name, uint64_t offset, std::vector<uint8_t>& bytes) {
    DosFile file;
    std::size_t got = 0;
    const bool read = DosOpenForReading(file, name) == DosOk && DosSeek(file, offset) == DosOk &&
                      DosRead(file, bytes.data(), bytes.size(), got) == DosOk &&
                      got == bytes.size();
    (void)DosClose(file); // only read
    return read;
}

// One pass over a record file: each record that may hold anything (those in holes of a sparse
// file are all zeros) and the record cut short at the end, completed with zeros as a repair
// makes it, given to look with its number. False when the file is missing; failed (with the
// problem) when it is there but cannot be read.
bool ScanRecords(FileCheck& check, bool& failed,
                 const std::function<void(int64_t n, const uint8_t* record, bool cutShort)>& look) {
    RecordScan scan(check.Name, check.RecordSize, RecordScan::Access::ReadOnly);
    if (scan.Error() == DosFileNotFound) return false;
    if (scan.Error() != DosOk) {
        check.Problems.push_back("cannot be read: " + WhyUnopened(check.Name, scan.Error()));
        failed = true;
        return true;
    }
    check.Size = scan.Size();
    for (int64_t n = scan.NextWithData(0); n < scan.Records(); n = scan.NextWithData(n + 1)) {
        const uint8_t* record = scan.Read(n);
        if (record == nullptr) {
            check.Problems.push_back("record " + std::to_string(n + 1) +
                                     " cannot be read: " + LastFileError());
            failed = true;
            continue;
        }
        look(n, record, false);
    }
    const uint64_t whole = static_cast<uint64_t>(scan.Records()) * check.RecordSize;
    check.CutShortBytes = check.Size - whole;
    if (check.CutShortBytes == 0) return true;
    std::vector<uint8_t> record(check.RecordSize, 0);
    record.resize(check.CutShortBytes);
    if (!ReadTail(check.Name, whole, record)) {
        check.Problems.push_back("the record cut short at its end cannot be read: " +
                                 LastFileError());
        failed = true;
        return true;
    }
    record.resize(check.RecordSize, 0);
    look(scan.Records(), record.data(), true);
    return true;
}

// The record at the end that the file cuts short: a problem, and what --repair makes of it.
void SayCutShort(FileCheck& check, const std::string& named) {
    check.Problems.push_back(std::to_string(check.CutShortBytes) +
                             " bytes past the last whole record: " + named + " cut short");
    check.Repairs.push_back(named + ": completed with zeros after its " +
                            std::to_string(check.CutShortBytes) + " bytes");
}

FileCheck CheckPhoneFile(bool& failed) {
    FileCheck check;
    check.Name = PhoneFileName;
    check.RecordSize = PhoneRecordSize;
    ScanRecords(check, failed, [&](int64_t n, const uint8_t* bytes, bool cutShort) {
        PhoneRecord entry;
        std::memcpy(&entry, bytes, sizeof entry);
        const std::string named = RecordNamed("entry", n, entry.Name);
        if (cutShort) SayCutShort(check, named);
        const uint64_t at = static_cast<uint64_t>(n) * PhoneRecordSize;
        const auto* base = reinterpret_cast<const uint8_t*>(&entry);
        CheckLength(check, at, base, entry.Name, n, "NAME", named);
        CheckLength(check, at, base, entry.Phone, n, "PHONE", named);
        CheckLength(check, at, base, entry.Street, n, "STREET", named);
        CheckLength(check, at, base, entry.City, n, "CITY", named);
        CheckLength(check, at, base, entry.State, n, "STATE", named);
        CheckLength(check, at, base, entry.Zip, n, "ZIP", named);
        for (const LengthText<70>& line : entry.NoteLines)
            CheckLength(check, at, base, line, n, "note line", named);
    });
    return check;
}

FileCheck CheckNoteFile(const char* name, const ModuleInfo* module, bool& failed) {
    FileCheck check;
    check.Name = name;
    check.RecordSize = NoteRecordSize;
    std::map<std::string, int64_t> pageOf; // date text -> the first page that carries it
    ScanRecords(check, failed, [&](int64_t n, const uint8_t* bytes, bool cutShort) {
        NoteRecord record;
        std::memcpy(&record, bytes, sizeof record);
        const std::string named = RecordNamed("record", n, record.Title);
        if (cutShort) SayCutShort(check, named);
        CheckLength(check, static_cast<uint64_t>(n) * NoteRecordSize,
                    reinterpret_cast<const uint8_t*>(&record), record.Title, n, "Title", named);
        // What the screens make of a record: a record cut short is none of theirs yet.
        if (cutShort || module == nullptr || IsBlankRecord(record)) return;
        const std::string title = TextOf(record.Title);
        const std::string where = "record " + std::to_string(n + 1) + " " + Quoted(title);
        // Pages are found by the date text of their Title, reminders by their month and day.
        if (module->Kind == CalendarKind::Page) {
            int y = 0, m = 0, d = 0;
            if (!ReadDateText(title, y, m, d)) {
                check.Problems.push_back(where + ": the Title is no date, so the calendar never "
                                                 "shows the page");
            } else if (auto [it, added] = pageOf.emplace(title, n); !added) {
                check.Problems.push_back(where + ": a second page for the date of record " +
                                         std::to_string(it->second + 1) +
                                         "; the calendar shows only the first");
            }
        }
        if (module->Kind == CalendarKind::Reminder && n < module->Slots) {
            int m = 0, d = 0;
            ReminderDate(record.Title, m, d);
            if (m < 1 || d < 1 || d > DaysInMonth(ReminderBaseYear, m))
                check.Problems.push_back(where + ": the start-up check reads no date from it "
                                                 "(month and day go in with two digits)");
        }
    });
    return check;
}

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
    text = text.substr(0, text.find('\x1A')); // Ctrl-Z ends the file
    std::vector<std::string> lines;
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
        const std::string_view trimmed = TrimBlanks(lines[i]);
        if (trimmed.empty()) {
            check.Problems.push_back("line " + std::to_string(i + 1) +
                                     " is empty where a number goes: every later setting is "
                                     "read one line down");
            break;
        }
        const std::string token(trimmed.substr(0, trimmed.find_first_of(" \t")));
        long value = 0;
        if (!ParseNumber(token, value)) {
            check.Problems.push_back("line " + std::to_string(i + 1) + " " + Quoted(token) +
                                     " is no number: it and every later setting read as 0");
            break;
        }
    }
    return check;
}

// The folder of this repair's backups, made new in backups/ (never through a link):
// repair-YYYYMMDD-HHMMSS, with a number after it when a repair of the same second has one.
bool MakeRepairFolder(Folder& folder, std::string& name) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "repair-%Y%m%d-%H%M%S", &local);
    Folder here, backups;
    bool ok = OpenFolder(here, ".") == DosOk &&
              OpenSubfolder(backups, here, BackupsFolder, true) == DosOk;
    bool made = false;
    for (int tries = 1; ok && !made && tries <= MostRepairFolders; ++tries) {
        const std::string candidate =
            tries == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(tries);
        std::vector<FolderEntry> entries;
        ok = OpenSubfolder(folder, backups, candidate, true) == DosOk &&
             ListFolder(folder, entries) == DosOk;
        // A folder of its own: never over the backups of an earlier repair.
        made = ok && entries.empty();
        if (made)
            name = std::string(BackupsFolder) + "/" + candidate;
        else
            CloseFolder(folder);
    }
    CloseFolder(backups);
    CloseFolder(here);
    return made;
}

// A byte-for-byte copy of the file in the folder, flushed and in place before the file is
// changed. Holes of a sparse file stay holes.
bool BackUp(const FileCheck& check, const Folder& folder) {
    StagedFile copy;
    DosFile from;
    uint64_t size = 0;
    bool ok = StageFileIn(copy, folder, check.Name, false) == DosOk &&
              DosOpenForReading(from, check.Name) == DosOk && DosFileSize(from, size) == DosOk &&
              size == check.Size;
    std::vector<uint8_t> buffer(ok ? CopyChunk : 0);
    for (uint64_t at = 0; ok && at < size;) {
        uint64_t data = at;
        ok = DosNextData(from, at, data) == DosOk;
        if (!ok || data >= size) break;
        std::size_t got = 0;
        ok = DosSeek(from, data) == DosOk &&
             DosRead(from, buffer.data(),
                     static_cast<std::size_t>(std::min<uint64_t>(CopyChunk, size - data)),
                     got) == DosOk &&
             got > 0 && StagedWrite(copy, data, buffer.data(), got) == DosOk;
        at = data + got;
    }
    (void)DosClose(from); // only read
    ok = ok && StagedCut(copy, size) == DosOk && FlushStaged(copy) == DosOk &&
         CommitStaged(copy) == DosOk;
    if (!ok) DiscardStaged(copy);
    return ok;
}

// Every mendable file backed up, then all of them mended in one change. False (said) when
// that could not be done: then no data file changed.
bool Repair(const std::vector<const FileCheck*>& mendable) {
    Folder folder;
    std::string folderName;
    if (!MakeRepairFolder(folder, folderName)) {
        Complain("cannot make a folder for the backups in " + std::string(BackupsFolder) + ": " +
                 LastFileError() + "; nothing was repaired");
        return false;
    }
    for (const FileCheck* check : mendable)
        if (!BackUp(*check, folder)) {
            Complain("cannot back " + check->Name + " up in " + folderName + ": " +
                     LastFileError() + "; nothing was repaired");
            CloseFolder(folder);
            return false;
        }
    CloseFolder(folder);
    std::vector<StagedFile> staged(mendable.size());
    std::vector<StagedFile*> files;
    const auto fail = [&](const std::string& why) {
        for (StagedFile& file : staged) DiscardStaged(file);
        Complain(why + "; nothing was repaired");
        return false;
    };
    for (std::size_t i = 0; i < mendable.size(); ++i) {
        const FileCheck& check = *mendable[i];
        StagedFile& file = staged[i];
        uint64_t size = 0;
        if (StageFile(file, check.Name, true) != DosOk || StagedSize(file, size) != DosOk)
            return fail("cannot repair " + check.Name + ": " + LastFileError());
        if (size != check.Size) return fail(check.Name + " changed while it was checked");
        // A record cut short grows to a whole one: zeros after what is left of it.
        if (check.CutShortBytes > 0 &&
            StagedCut(file, static_cast<uint64_t>(check.WholeRecords() + 1) * check.RecordSize) !=
                DosOk)
            return fail("cannot repair " + check.Name + ": " + LastFileError());
        for (const Mend& mend : check.Mends)
            if (StagedWrite(file, mend.Offset, &mend.Length, 1) != DosOk)
                return fail("cannot repair " + check.Name + ": " + LastFileError());
        files.push_back(&file);
    }
    if (CommitTogether(files, {}) != DosOk) {
        Complain("cannot repair the data files: " + LastFileError() + "; " +
                 (CommitJournalLeft() ? "the repair is finished by the next program that opens "
                                        "the data directory"
                                      : "nothing was repaired"));
        return false;
    }
    for (const FileCheck* check : mendable)
        for (const std::string& line : check->Repairs)
            std::printf("%s: %s\n", check->Name.c_str(), line.c_str());
    std::printf("backups of the repaired files: %s/\n", folderName.c_str());
    return true;
}

} // namespace

int CheckCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--repair", false}}, parsed) || !NoWordsLeft(parsed, "check"))
        return ExitFailed;
    const bool repair = parsed.Has("--repair");
    // A repair holds the lock from the first look on, so that what it mends is what it saw.
    if (repair && !TakeDataDirectory(false)) return ExitFailed;
    bool failed = false;
    std::vector<FileCheck> checks;
    checks.push_back(CheckPhoneFile(failed));
    for (const ModuleInfo& module : Modules)
        if (module.RecordSize == NoteRecordSize)
            checks.push_back(CheckNoteFile(module.FileName, &module, failed));
    checks.push_back(CheckNoteFile(PhoneNotesFile, nullptr, failed));
    checks.push_back(CheckSettings(failed));

    int problems = 0, left = 0;
    for (const FileCheck& check : checks)
        for (const std::string& problem : check.Problems) {
            std::printf("%s: %s\n", check.Name.c_str(), problem.c_str());
            ++problems;
        }
    left = problems;
    if (repair) {
        std::vector<const FileCheck*> mendable;
        for (const FileCheck& check : checks)
            if (check.Mendable()) mendable.push_back(&check);
        if (!mendable.empty() && failed) {
            // What could not be read might need mending too: one repair mends all or nothing.
            Complain("a data file could not be read; nothing was repaired");
        } else if (!mendable.empty()) {
            if (std::fflush(stdout) != 0 || !Repair(mendable)) return ExitFailed;
            for (const FileCheck* check : mendable)
                left -= (check->CutShortBytes > 0 ? 1 : 0) + static_cast<int>(check->Mends.size());
        }
    }
    if (problems == 0) std::printf("every data file is sound\n");
    if (std::fflush(stdout) != 0 || failed) return ExitFailed;
    return left > 0 ? ExitFindings : ExitDone;
}
