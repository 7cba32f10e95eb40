// Writes the hand-made seed corpora of the fuzzing targets into tests/fuzz/corpus/:
//
//     cmake --build build --target FuzzSeeds && build/tests/FuzzSeeds tests/fuzz/corpus
//
// Inputs that fuzzing found are kept in the corpus next to these and are not rewritten.
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Joined puts this between parts, never before the first or after the last, so n parts carry n - 1
// separators and an empty part still holds its position.
const std::string FileSeparator = "=FILE=";

// The explicit size keeps zero bytes, at which a plain C string conversion would stop. Callers
// pass whole records, so the struct's layout in memory becomes the layout of the seed.
std::string Bytes(const void* data, std::size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// A note record: the title and lines of lineLength characters from Body[1] on.
std::string Note(const std::string& title, const std::vector<std::string>& lines = {},
                 std::size_t lineLength = 54) {
    // Value initialisation zeroes the record, so bytes that no title or line covers come out as
    // zero and each run writes the same seed.
    NoteRecord record{};
    SetText(record.Title, title);
    // Row r starts at Body[1 + r * lineLength]: with 54 the rows start at 1, 55 and 109, with 49
    // at 1, 50 and 99. A longer line is cut at the row's width and a shorter one leaves zeros
    // behind it. Nothing checks the row count against Body, so callers must pass only as many
    // lines as fit.
    for (std::size_t r = 0; r < lines.size(); ++r)
        std::memcpy(record.Body + 1 + r * lineLength, lines[r].data(),
                    std::min(lines[r].size(), lineLength));
    return Bytes(&record, sizeof record);
}

// The slots given, then empty ones up to the sixteen of a list that start-up creates.
std::string Slots(std::vector<std::string> slots, bool full = true) {
    while (full && slots.size() < 16) slots.push_back(Note(""));
    // Slots follow one another with no separator, so a slot is found by its position alone. With
    // full false nothing is padded, and an empty list then gives an empty string.
    std::string bytes;
    for (const std::string& slot : slots) bytes += slot;
    return bytes;
}

// A record whose every length byte is 255, above any capacity, and whose text fills it all.
std::string OverfullNote(char fill) {
    // Every byte takes the fill, then byte 0 alone is raised to 255. Any later byte, whatever its
    // role in the record, holds the fill itself.
    std::string record(NoteRecordSize, fill);
    record[0] = '\xff';
    return record;
}

// City, state and zip are the same for each entry, and only the first note line can be set; the
// other note lines stay zero.
std::string Entry(const std::string& name, const std::string& phone, const std::string& street = "",
                  const std::string& note = "") {
    PhoneRecord record{};
    SetText(record.Name, name);
    SetText(record.Phone, phone);
    SetText(record.Street, street);
    SetText(record.City, "Springfield");
    SetText(record.State, "IL");
    SetText(record.Zip, "62701");
    SetText(record.NoteLines[0], note);
    return Bytes(&record, sizeof record);
}

// The fill must come before the lengths: run afterwards, it would overwrite each 255 with 'Z',
// which is 90.
std::string OverfullEntry() {
    PhoneRecord record{};
    std::memset(&record, 'Z', sizeof record);
    for (auto* text :
         {&record.Name, &record.Phone, &record.Street, &record.City, &record.State, &record.Zip})
        text->Length = 255;
    for (auto& line : record.NoteLines) line.Length = 255;
    return Bytes(&record, sizeof record);
}

// Empty parts are kept: "a", "" and "b" give "a=FILE==FILE=b".
std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i)
        joined += (i == 0 ? "" : FileSeparator) + parts[i];
    return joined;
}

// The settings' fifteen lines, CR LF ended.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    // The end follows the last line too, so a seed without a final line end has to cut it off
    // afterwards.
    for (const std::string& line : lines) text += line + end;
    return text;
}

// The settings have no names, so position alone identifies a value. Entries 0 and 9 are empty and
// entry 10 is one blank; dropping any of them would shift the values after it.
const std::vector<std::string> DefaultSettings = {"",  "9", "1", "0", "7", "0", "7", "1",
                                                  "0", "",  " ", "0", "8", "0", "4"};

// Writes each seed to root/target/name. A failed write is reported and remembered while the
// remaining seeds are still written, and main turns it into the exit status.
class Corpus {
  public:
    explicit Corpus(fs::path root) : Root(std::move(root)) {}
    void Add(const std::string& target, const std::string& name, const std::string& bytes) {
        // An existing directory is accepted. A failure to create one throws, which ends the run
        // rather than setting Failed.
        fs::create_directories(Root / target);
        // Binary mode keeps CR, LF and Ctrl-Z bytes exactly as built. Opening truncates, so a seed
        // of the same name is replaced.
        std::ofstream out(Root / target / name, std::ios::binary);
        out << bytes;
        // A failed open is caught here as well, because writing to an unopened stream leaves it in
        // a failed state.
        if (!out) {
            std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
            Failed = true;
        }
    }
    // Set on failure and never cleared, so a later success cannot hide an earlier error.
    bool Failed = false;

  private:
    fs::path Root;
};

void NoteFileSeeds(Corpus& corpus) {
    const std::string note =
        Note("", {"Shopping: bread, milk, two lemons", "", "Ring the garage about the brakes"});
    // Appointment rows are 49 wide instead of 54, so "14:30 Budget meeting" starts at Body[50].
    // Two untitled records come before the dated ones.
    const std::string appointments =
        Note("") + Note("") + Note("1/5/93", {"09:30 Train to the coast"}, 49) +
        Note("1/12/93", {"10:00 Dentist", "14:30 Budget meeting"}, 49) +
        Note("2/5/93", {"Car service"}, 49) + Note("12/5/94", {"A year on"}, 49);
    const std::string journal =
        Note("", {"Monday. Rain all day; finished the shelves."}) +
        Note("", {"Tuesday. The neighbours' cat came in again", "and slept on the sofa."}) +
        Note("", {"Wednesday. Long walk by the river."});
    const std::string reminders =
        Slots({Note("02/14 - Flowers for Anna"), Note("01/05 - Dentist at 10", {"X-rays."}),
               Note("1/5 - short date")});
    const std::string todo = Slots({Note("Paint the garden fence", {"Buy primer first."}),
                                    Note("Renew the passport"), Note("Sort the tax papers")});
    const std::string facts = Slots({Note("Blood group: A positive"), Note("Shoe size 9")});
    // The joined parts carry no names, so this order tells the six files apart; the other six-part
    // seeds follow it.
    const std::vector<std::string> valid = {note, appointments, journal, reminders, todo, facts};

    corpus.Add("NoteFiles", "empty", "");
    corpus.Add("NoteFiles", "valid-files", Joined(valid));
    corpus.Add("NoteFiles", "nothing-today",
               Joined({Note(""), Note("") + Note("") + Note("1/12/93", {"Dentist"}, 49), journal,
                       Slots({Note("02/14 - Flowers")}, false), Slots({Note("Fix the tap")}, false),
                       Slots({Note("Shoe size 9")}, false)}));
    // Each file is followed by a repeat of its own first 700 bytes, as a tail after the whole
    // records. The last file is empty and stays empty, since there is nothing to repeat.
    std::vector<std::string> shortened;
    for (const std::string& file :
         {note, appointments, journal, Slots({Note("01/05 - Dentist")}, false),
          Slots({Note("Paint the fence")}, false), Slots({}, false)})
        shortened.push_back(file + file.substr(0, 700));
    corpus.Add("NoteFiles", "record-too-short", Joined(shortened));
    corpus.Add("NoteFiles", "fragments-only",
               Joined({note.substr(0, 100), "x", "", "\xff", std::string(1581, 'a'), "1/5/93"}));
    corpus.Add("NoteFiles", "lengths-above-capacity", OverfullNote('\x06'));
    corpus.Add("NoteFiles", "lengths-above-capacity-text",
               Joined({OverfullNote('A'), OverfullNote('\xff'), OverfullNote(' '),
                       OverfullNote('/'), OverfullNote('\0'), OverfullNote('9')}));
    corpus.Add("NoteFiles", "one-record-everywhere", Note("1/5/93", {"the one page"}));
    // One separator gives two parts and leaves the other four absent. The empty-files seed
    // differs: its five separators, 30 bytes, mark six parts that are present but empty.
    corpus.Add("NoteFiles", "two-files-rest-missing", Joined({note, appointments}));
    corpus.Add("NoteFiles", "empty-files", Joined({"", "", "", "", "", ""}));
}

// These seeds hold a single file, so entries are joined directly, without FileSeparator.
void PhoneFileSeeds(Corpus& corpus) {
    const std::string three = Entry("Smith, Anna", "555-0142", "12 Elm Street", "After six.") +
                              Entry("Osmond, Lee", "555-0187 (work)", "4 Harbour Road") +
                              Entry("smart, paul", "555-0110");
    std::string longBook;
    for (int i = 1; i <= 25; ++i) longBook += Entry("Person " + std::to_string(i), "555-01");
    corpus.Add("PhoneFile", "empty", "");
    corpus.Add("PhoneFile", "three-entries", three);
    corpus.Add("PhoneFile", "two-pages", longBook);
    corpus.Add("PhoneFile", "record-too-short", three + three.substr(0, 500));
    corpus.Add("PhoneFile", "fragment-only", three.substr(0, 100));
    corpus.Add("PhoneFile", "lengths-above-capacity", OverfullEntry() + OverfullEntry());
    corpus.Add("PhoneFile", "one-empty-entry", std::string(PhoneRecordSize, '\0'));
    corpus.Add("PhoneFile", "free-slot-and-long-phone",
               Entry("Smythe", std::string(80, '9')) + std::string(PhoneRecordSize, '\0') +
                   Entry("Small", "ATDT;+++ATH0"));
}

void SettingsSeeds(Corpus& corpus) {
    corpus.Add("Settings", "empty", "");
    corpus.Add("Settings", "defaults", Lines(DefaultSettings));
    // A copy, because the defaults are shared and constant. Only the fourth line changes, from "0"
    // to "blue", so the other fourteen stay valid around it.
    std::vector<std::string> bad = DefaultSettings;
    bad[3] = "blue";
    corpus.Add("Settings", "bad-number", Lines(bad));
    corpus.Add("Settings", "out-of-range",
               Lines({std::string(100, 'r'), "300", "99", "-1", "255", "256", "65535", "9", "7",
                      std::string(300, 'x'), std::string(90, 'y'), "-5", "16", "2", "77"}));
    corpus.Add("Settings", "mouse-off-both-off",
               Lines({"", "0", "4", "15", "1", "14", "3", "2", "1", "", " ", "0", "6", "1", "5"}));
    // With a one-byte line end, dropping the last byte removes the whole final end; with CR LF a
    // lone CR would remain.
    corpus.Add("Settings", "lf-lines-no-last-end",
               Lines(DefaultSettings, "\n").substr(0, Lines(DefaultSettings, "\n").size() - 1));
    corpus.Add("Settings", "ctrl-z-midway", Lines({"", "9", "1", "0"}) + "\x1a" + "junk\r\n");
    // The twenty-digit value is above the largest unsigned 64-bit number, 18446744073709551615, so
    // it overflows any built-in integer of that width.
    corpus.Add("Settings", "blanks-and-signs",
               Lines({"text", "  +9  ", "\t1", "0 trailing", "", "", "7", "1", "0", "", "", "0",
                      "99999999999999999999", "0", "3"}));
    corpus.Add("Settings", "too-few-lines", Lines({"", "11"}));
    // The length is given because the text begins with a zero byte and would otherwise come out
    // empty. It must match the ten bytes written here.
    corpus.Add("Settings", "binary", std::string("\0\xff\r\r\n\n\x80 12", 10));
}

void HelpSeeds(Corpus& corpus, const std::string& shipped) {
    corpus.Add("Help", "shipped", shipped);
    corpus.Add("Help", "empty", "");
    corpus.Add("Help", "no-markers", "Plain text with no page marks.\r\nA second line.\r\n");
    corpus.Add("Help", "markers-only", "$$$$$$$$$");
    std::string pages;
    // Page 1 becomes "$1", two blanks and CR LF, then its text and an empty line.
    for (int page = 1; page <= 8; ++page)
        pages += "$" + std::to_string(page) + "  \r\nPage " + std::to_string(page) +
                 " of the help.\r\n\r\n";
    corpus.Add("Help", "eight-pages", pages);
    corpus.Add("Help", "marker-at-end", "$1\r\nfirst\r\n$");
    corpus.Add("Help", "bare-cr-and-lf", "$001\rone\rtwo\n\nthree\r$002\n$003\r");
    // Each pass adds 206 bytes, so the loop stops after 34 passes at 7004 bytes.
    std::string big;
    while (big.size() < 7000) big += "$00 " + std::string(200, 'h') + "\r\n";
    corpus.Add("Help", "larger-than-buffer", big);
    corpus.Add("Help", "long-line", "$001" + std::string(3000, 'w') + "\r\n$002\r\n");
}

void ScriptSeeds(Corpus& corpus) {
    corpus.Add("Script", "empty", "");
    // The first line ends in CR LF and the rest in LF, so both ends are covered. A command added
    // to the driver needs a line here to stay represented.
    corpus.Add("Script", "every-command",
               "# every command of the headless driver\r\n"
               "date 1993-01-05\n"
               "time 09:30\n"
               "time 23:59:59\n"
               "nomouse\n"
               "fault diskfull\n"
               "fault clear\n"
               "fault open 1\n"
               "fault read 2 eacces\n"
               "fault write 3 enospc\n"
               "fault kill 4\n"
               "\n"
               "   \t\n"
               "key Space\nkey Esc\nkey Enter\nkey Tab\nkey Backspace\n"
               "key Up\nkey Down\nkey Left\nkey Right\nkey Home\nkey End\nkey PgUp\nkey PgDn\n"
               "key Ins\nkey Del\nkey F1\nkey F10\nkey F11\nkey F12\n"
               "key Ctrl+A\nkey Ctrl+Z\nkey Alt+F10\nkey Shift+Tab\nkey Ctrl+Alt+Del\n"
               "key Ctrl+Break\nkey KP0\nkey KP9\nkey KP.\nkey a\nkey ~\n"
               "type Hello, world\n"
               "type caf\xc3\xa9 \xe2\x82\xac\n"
               "click 25 5\nclick 100 200 left\nclick 1 1 right\nclick 2 2 middle\nclick 3 3 7\n"
               "move 320 175\n"
               "shot screen.png\n"
               "expect pixel 0 0 7\n"
               "date 2099-12-31\n"
               "time 00:00\n"
               "fault open 1 eio\nfault read 1 emfile\nfault write 1 eintr\n"
               "fault write 2 enomem\nfault write 3 eagain\n");
    corpus.Add("Script", "unknown-command", "key Space\nbeep\n");
    corpus.Add("Script", "bad-key", "key Ctrl+\n");
    corpus.Add("Script", "bad-date", "date 1993-13-40\n");
    corpus.Add("Script", "bad-time", "time 25:61\n");
    corpus.Add("Script", "bad-click", "click -1 99999999999\n");
    corpus.Add("Script", "bad-expect", "expect pixel 640 0 16\n");
    // Differs from the valid "fault kill 4" above by the error word after the count.
    corpus.Add("Script", "bad-fault", "fault kill 1 eio\n");
    // The same command stands before any key in every-command; here only its place after a key is
    // different.
    corpus.Add("Script", "late-nomouse", "key a\nnomouse\n");
    corpus.Add("Script", "no-final-newline", "key Esc");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: FuzzSeeds CORPUS_DIR\n");
        return 64;
    }
    std::ifstream help(HELP_DAT, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of reading the stream.
    const std::string shipped((std::istreambuf_iterator<char>(help)),
                              std::istreambuf_iterator<char>());
    Corpus corpus(argv[1]);
    NoteFileSeeds(corpus);
    PhoneFileSeeds(corpus);
    SettingsSeeds(corpus);
    HelpSeeds(corpus, shipped);
    ScriptSeeds(corpus);
    return corpus.Failed ? 1 : 0;
}
