// Ctrl-Break (as the window's close and the end signals) while something is being typed: the
// editing ends as on ESC, what was typed is written, questions are answered no, and the
// program then ends with exit code 255.
#include "Headless.h"
#include "TestHelpers.h"
#include "phonebook/PhoneFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t NoteSize = 1582;
constexpr std::size_t BodyStart = 81; // the Body follows the length byte and 80 title bytes

struct BreakCase {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Files; // written before the run
    std::string Script;
    std::string File;     // the file to look at afterwards
    std::size_t Offset;   // where the expected bytes stand in it
    std::string Expected; // the bytes there; with WholeFile, the whole file
    bool WholeFile = false;
};

void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << c.Name;
}

const std::string JournalOfTwo = NoteRecordWith("", "first page") + NoteRecordWith("", "second");
const std::string NoteWithText = NoteRecordWith("", "keep this note");

const std::vector<BreakCase> BreakCases = {
    {"NotePadEditor",
     {},
     "key n\nkey u\ntype Dear diary\nkey Ctrl+Break\n",
     "Hnote.dat",
     BodyStart + 1,
     "Dear diary"},
    // A new page for today goes after the two records of a new file.
    {"AppointmentPage",
     {},
     "key c\nkey a\ntype Dentist at 3\nkey Ctrl+Break\n",
     "HAPPOINT.dat",
     2 * NoteSize,
     std::string("\x06") + "1/5/93"},
    {"AppointmentPageText",
     {},
     "key c\nkey a\ntype Dentist at 3\nkey Ctrl+Break\n",
     "HAPPOINT.dat",
     2 * NoteSize + BodyStart + 1,
     "Dentist at 3"},
    {"JournalPage",
     {},
     "key j\nkey a\ntype Went walking\nkey Ctrl+Break\n",
     "HJOURNAL.DAT",
     NoteSize + BodyStart + 1,
     "Went walking"},
    // The subject field ends on the break, then the page editor does, and the slot is written.
    {"ListRecord",
     {},
     "key t\nkey Enter\nkey u\ntype Buy milk\nkey Ctrl+Break\n",
     "HTODO.DAT",
     0,
     std::string("\x08") + "Buy milk"},
    {"PhoneEntryField",
     {},
     "key p\nkey a\ntype Smith\nkey Ctrl+Break\n",
     "HPHONE.dat",
     0,
     std::string("\x05") + "Smith"},
    // The target is typed, the overwrite question is answered no: nothing is copied.
    {"MoveTarget",
     {{"HJOURNAL.DAT", JournalOfTwo}},
     "key j\nkey m\ntype 2\nkey Ctrl+Break\n",
     "HJOURNAL.DAT",
     0,
     JournalOfTwo,
     true},
    {"YesNoQuestion",
     {{"Hnote.dat", NoteWithText}},
     "key Esc\nkey n\nkey d\nkey Ctrl+Break\nkey y\n",
     "Hnote.dat",
     0,
     NoteWithText,
     true},
    // A second request while the first is pending ends the program at once.
    {"SecondBreakEndsAtOnce",
     {{"Hnote.dat", NoteWithText}},
     "key Esc\nkey n\nkey u\ntype lost\nkey Ctrl+Break\nkey Ctrl+Break\n",
     "Hnote.dat",
     0,
     NoteWithText,
     true},
};

class CtrlBreak : public testing::TestWithParam<BreakCase> {};

TEST_P(CtrlBreak, EndsTheEditAsEscThenTheProgram) {
    const BreakCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, bytes] : c.Files) dir.Write(name, bytes);
    HeadlessRun run = RunHeadless(dir, c.Script);
    EXPECT_EQ(run.ExitCode, 255) << run.Output;
    const std::string file = dir.Read(c.File);
    if (c.WholeFile)
        EXPECT_EQ(file, c.Expected);
    else
        EXPECT_EQ(file.substr(c.Offset, c.Expected.size()), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Sites, CtrlBreak, testing::ValuesIn(BreakCases), CaseName());

TEST(CtrlBreakAtWait, EndsTheProgramAtTheNextWaitForAnEvent) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key t\nkey Ctrl+Break\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 255) << run.Output;
    EXPECT_EQ(dir.Read("HTODO.DAT").size(), 16 * NoteSize); // created, and nothing else
}

} // namespace
