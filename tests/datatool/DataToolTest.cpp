// paperlantern-data end to end: the program run on data directories, its output, exit status
// and the bytes of the files it leaves.
#include "DataTool.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PageWidth = 49, ListWidth = 54;
constexpr std::size_t PhoneSize = 912, NoteSize = 1582;

class DataTool : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir(Dir.File("data").c_str(), 0700), 0); }
    void Put(const std::string& name, const std::string& bytes) {
        Dir.Write("data/" + name, bytes);
    }
    std::string Get(const std::string& name) { return Dir.Read("data/" + name); }
    TempDir Dir;
};

// The fifteen list slots and the unused sixteenth, with slots set.
std::string ListWith(const std::vector<std::pair<int, std::string>>& slots) {
    std::string file = EmptyRecords(16);
    for (const auto& [n, record] : slots)
        file.replace(static_cast<std::size_t>(n) * NoteSize, NoteSize, record);
    return file;
}

TEST_F(DataTool, TodayPrintsThePageEveryReminderOfTheDayAndTheToDos) {
    // Record 0 is never a page: start-up looks from record 1 on.
    Put("HAPPOINT.dat",
        PageWith("12/20/26", {"not a page"}, PageWidth) +
            PageWith("12/19/26", {"yesterday"}, PageWidth) +
            PageWith("12/20/26", {"9:00 dentist", "", "bring the card"}, PageWidth));
    Put("HREMIND.DAT", ListWith({{0, PageWith("12/20 - Anniversary", {}, ListWidth)},
                                 {3, PageWith("12/21 - Tomorrow", {}, ListWidth)},
                                 {7, PageWith("12/20 - Call Ann", {"her new number"}, ListWidth)},
                                 {9, PageWith("12/2 - too short a day", {}, ListWidth)}}));
    Put("HTODO.DAT", ListWith({{1, PageWith("Buy milk", {}, ListWidth)},
                               {2, PageWith(std::string(30, ' '), {}, ListWidth)}, // deleted
                               {5, PageWith("Post the cards", {}, ListWidth)}}));
    const DataRun run = RunData(Dir, "today --date 2026-12-20");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "Appointments 12/20/26:\n"
                       "  9:00 dentist\n"
                       "\n"
                       "  bring the card\n"
                       "\nReminders:\n"
                       "  12/20 - Anniversary\n"
                       "  12/20 - Call Ann\n"
                       "    her new number\n"
                       "\nTo do:\n"
                       "  Buy milk\n"
                       "  Post the cards\n");
}

TEST_F(DataTool, TodayWithNothingDueExitsOneAndBadInputTwo) {
    Put("HAPPOINT.dat", EmptyRecords(2) + PageWith("12/19/26", {"yesterday"}, PageWidth));
    Put("HREMIND.DAT", ListWith({}));
    Put("HTODO.DAT", ListWith({}));
    DataRun run = RunData(Dir, "today --date 2026-12-20");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    for (const char* bad :
         {"--date 2026-02-30", "--date 20261220", "--date", "--when x", "extra"}) {
        run = RunData(Dir, std::string("today ") + bad);
        EXPECT_EQ(run.ExitCode, 2) << bad;
        EXPECT_NE(run.Err, "") << bad;
    }
    TempDir empty;
    run = RunData(empty, "today"); // no data directory at all
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("data"), std::string::npos) << run.Err;
}

TEST_F(DataTool, CheckFindsTheDamageAndRepairMendsWhatItCanAfterABackup) {
    std::string phone = PhoneRecordWith({"Ann", "555"}) + PhoneRecordWith({"Bob"});
    phone[PhoneSize + 81] = static_cast<char>(200); // Bob's PHONE length past its 80 places
    phone += std::string(10, 'x');                  // a fragment
    Put("HPHONE.dat", phone);
    std::string pages = EmptyRecords(2) + PageWith("12/20/26", {"a"}, PageWidth) +
                        PageWith("Dentist", {"no date"}, PageWidth) +
                        PageWith("12/20/26", {"again"}, PageWidth);
    pages[0] = static_cast<char>(93); // record 1's Title length past 80
    Put("HAPPOINT.dat", pages);
    Put("HREMIND.DAT", ListWith({{0, PageWith("07/04 - Picnic", {}, ListWidth)},
                                 {1, PageWith("7/4 - Picnic", {}, ListWidth)}}));
    Put("dezo.cfg", "\r\nabc\r\n1\r\n");
    const std::string phoneBefore = Get("HPHONE.dat"), pagesBefore = Get("HAPPOINT.dat");

    DataRun run = RunData(Dir, "check");
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    const char* const found[] = {
        "HPHONE.dat: 10 bytes past the last whole record",
        "HPHONE.dat: record 2: PHONE length 200 is past its 80 places",
        "HAPPOINT.dat: record 1: Title length 93 is past its 80 places",
        "HAPPOINT.dat: record 4 \"Dentist\": the Title is no date",
        "HAPPOINT.dat: record 5 \"12/20/26\": a second page for the date of record 3",
        "HREMIND.DAT: record 2 \"7/4 - Picnic\": the start-up check reads no date from it",
        "dezo.cfg: only 3 of its 15 lines",
        "dezo.cfg: line 2 \"abc\" is no number"};
    for (const char* line : found)
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    EXPECT_EQ(run.Out.find("07/04"), std::string::npos) << run.Out;
    EXPECT_EQ(Get("HPHONE.dat"), phoneBefore) << "check alone changes nothing";

    run = RunData(Dir, "check --repair");
    EXPECT_EQ(run.ExitCode, 1) << "the titles and settings cannot be mended\n"
                               << run.Out << run.Err;
    std::string mended = phoneBefore.substr(0, 2 * PhoneSize);
    mended[PhoneSize + 81] = 80;
    EXPECT_EQ(Get("HPHONE.dat"), mended);
    std::string pagesMended = pagesBefore;
    pagesMended[0] = 80;
    EXPECT_EQ(Get("HAPPOINT.dat"), pagesMended);
    EXPECT_EQ(Get("dezo.cfg"), "\r\nabc\r\n1\r\n") << "the settings are never rewritten";
    // The originals, byte for byte, in the backup folder the report names.
    const std::size_t at = run.Out.find("backups/repair-");
    ASSERT_NE(at, std::string::npos) << run.Out;
    const std::string folder = run.Out.substr(at, run.Out.find('/', at + 8) - at);
    EXPECT_EQ(Get(folder + "/HPHONE.dat"), phoneBefore);
    EXPECT_EQ(Get(folder + "/HAPPOINT.dat"), pagesBefore);
    EXPECT_FALSE(Dir.Exists("data/" + folder + "/HREMIND.DAT")) << "only changed files are kept";

    run = RunData(Dir, "check");
    EXPECT_EQ(run.Out.find("HPHONE.dat"), std::string::npos) << run.Out;
}

TEST_F(DataTool, CheckOfSoundFilesSaysSoAndAnUnreadableSettingsFileIsAnError) {
    Put("HPHONE.dat", PhoneRecordWith({"Ann"}));
    Put("HAPPOINT.dat", EmptyRecords(2) + PageWith("1/5/93", {"x"}, PageWidth));
    Put("dezo.cfg", ConfigWithDisplayOption(4));
    DataRun run = RunData(Dir, "check");
    EXPECT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_EQ(run.Out, "every data file is sound\n");
    // A settings "file" that cannot be read (here a folder in its place; permissions would
    // not stop a test run as root).
    ASSERT_EQ(unlink(Dir.File("data/dezo.cfg").c_str()), 0);
    ASSERT_EQ(mkdir(Dir.File("data/dezo.cfg").c_str(), 0700), 0);
    run = RunData(Dir, "check");
    EXPECT_EQ(run.ExitCode, 2) << run.Out;
    EXPECT_NE(run.Out.find("dezo.cfg: cannot be read"), std::string::npos) << run.Out;
}

} // namespace
