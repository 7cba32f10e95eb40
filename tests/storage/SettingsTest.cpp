/*
 * Checks how the settings text is parsed into the global Config and written back by ConfigText,
 * how typed numbers are read, and how a save treats the file on disk. The parsing tests go through
 * Read, which parses a text and copies the eleven numbers out of Config for comparison. The last
 * test runs the headless program itself, since file modes and links show only in a real save.
 */
#include "storage/Settings.h"
#include "storage/Numbers.h"
#include "storage/SettingsInternal.h"

#include "Headless.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string DefaultText =
    "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n";

// The members stand in the order Read fills them and the case tables list them. The comparison
// loop walks them as eleven ints, so a new field needs a change in all of these places.
struct Colours {
    int Pattern, ScreenBackground, ScreenForeground, WindowBackground, WindowForeground, Bar, Port,
        Dial, Menu, MouseOff, Display;
};

Colours Read(const std::string& text) {
    ParseConfig(text);
    return {Config.BackgroundPattern, Config.ScreenBackground, Config.ScreenForeground,
            Config.WindowBackground,  Config.WindowForeground, Config.BarColour,
            Config.ComPort,           Config.DialType,         Config.MenuBarColour,
            Config.MouseOff,          Config.DisplayOption};
}

} // namespace

TEST(Settings, DefaultsFileIsTheFifteenLines) {
    SetDefaultConfig();
    EXPECT_EQ(ConfigText(), DefaultText);
    // Parsing the text and writing it again must give the same bytes, or each save would alter the
    // file.
    ParseConfig(DefaultText);
    EXPECT_EQ(ConfigText(), DefaultText);
}

TEST(Settings, ParsingFollowsTextFileReading) {
    struct Case {
        const char* Name;
        std::string Text;
        Colours Expected;
    };
    // Numbers are read across line ends: with an empty line in place of the menu colour, the menu
    // takes the next 0, MouseOff takes 4 and nothing is left for Display. A word that is no number
    // zeroes its own field and all later ones. $1F is hexadecimal 31, and only the low byte is
    // kept: -1 gives 255 and 300 gives 300 - 256 = 44.
    const Case cases[] = {
        {"defaults", DefaultText, {9, 1, 0, 7, 0, 7, 1, 0, 8, 0, 4}},
        {"line 3 is 12",
         "\r\n9\r\n12\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n",
         {9, 12, 0, 7, 0, 7, 1, 0, 8, 0, 4}},
        {"abc on line 2 zeroes it and everything after",
         "\r\nabc\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an empty line where a number stands shifts the rest",
         "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n\r\n0\r\n4\r\n",
         {9, 1, 0, 7, 0, 7, 1, 0, 0, 4, 0}},
        {"fewer lines read as zero", "\r\n9\r\n1\r\n", {9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"missing file", "", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"hex, signs, blanks and low bits",
         "x\n  $1F  rest\n+3\n-1\n300\n0\n7\n2\n1\n\n \n0\n8\n1\n5\n",
         {31, 3, 255, 44, 0, 7, 2, 1, 8, 1, 5}},
        {"Ctrl-Z ends the file", "\r\n9\r\n1\x1A\r\n0\r\n", {9, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Colours got = Read(c.Text);
        const int* g = &got.Pattern;
        const int* e = &c.Expected.Pattern;
        for (int i = 0; i < 11; ++i) EXPECT_EQ(g[i], e[i]) << c.Name << " field " << i;
    }
}

TEST(Settings, TextFieldsKeepTheirWidths) {
    std::string longLine(100, 'q');
    ParseConfig(longLine + "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n" + std::string(300, 'r') +
                "\r\n \r\n0\r\n8\r\n0\r\n4\r\n");
    EXPECT_EQ(Config.ReservedText1, std::string(80, 'q'));
    // This also shows that the twenty surplus q were dropped; read as the next number, they would
    // have upset the lines after them.
    EXPECT_EQ(Config.ReservedText2, std::string(255, 'r'));
    EXPECT_EQ(Config.ReservedText3, " ");
    EXPECT_EQ(ConfigText().substr(0, 82), std::string(80, 'q') + "\r\n");
}

// Typed answers are read more strictly than the file: leading blanks and a sign pass, but a
// trailing blank, a $ or a value too large for the type gives 0.
TEST(Settings, WholeNumbersOfTypedAnswers) {
    EXPECT_EQ(WholeNumber("  42"), 42);
    EXPECT_EQ(WholeNumber("-3"), -3);
    EXPECT_EQ(WholeNumber("12 "), 0);
    EXPECT_EQ(WholeNumber(""), 0);
    EXPECT_EQ(WholeNumber("7a"), 0);
    EXPECT_EQ(WholeNumber("$10"), 0);
    EXPECT_EQ(WholeNumber("99999999999"), 0);
}

// Saving the settings replaces the file the user keeps: its mode stays, and through a
// symbolic link the file it names gets the new settings while the link stays a link.
TEST(Settings, SavingKeepsTheFilesModeAndItsLink) {
    struct Case {
        const char* Name;
        const char* Link;   // what dezo.cfg points to, or nothing for a plain file
        const char* Target; // the file that must hold the settings
        mode_t Mode;
    };
    const Case cases[] = {
        {"PrivateFile", nullptr, "dezo.cfg", 0600},
        {"LinkToAFile", "conf/real.cfg", "conf/real.cfg", 0640},
        {"LinkToAFileNotThereYet", "conf/new.cfg", "conf/new.cfg", 0644},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_EQ(mkdir(dir.File("conf").c_str(), 0755), 0);
        if (c.Link != nullptr) {
            // The link text is relative, so it resolves from the directory holding dezo.cfg.
            ASSERT_EQ(symlink(c.Link, dir.File("dezo.cfg").c_str()), 0);
            if (std::string(c.Link) == "conf/real.cfg") dir.Write(c.Target, DefaultText);
        } else {
            dir.Write(c.Target, DefaultText);
        }
        // A target that is not there yet gets no chmod, so its 0644 is the mode the program itself
        // gives a new file.
        if (dir.Exists(c.Target)) {
            ASSERT_EQ(chmod(dir.File(c.Target).c_str(), c.Mode), 0);
        }
        // F5 moves to the next desktop pattern and saves the settings, without a visit to the
        // setup screen.
        HeadlessRun run = RunHeadless(dir, "key F5\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << "\n" << run.Output;
        struct stat info {};
        ASSERT_EQ(stat(dir.File(c.Target).c_str(), &info), 0) << c.Name;
        // The mask drops the file type bits and keeps the permissions.
        EXPECT_EQ(info.st_mode & 07777, c.Mode) << c.Name;
        EXPECT_EQ(dir.Read(c.Target).substr(0, 5), "\r\n10\r") << c.Name; // pattern 9 + 1
        if (c.Link != nullptr) {
            // lstat looks at the link itself, where stat above followed it to the target.
            ASSERT_EQ(lstat(dir.File("dezo.cfg").c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.Name;
        }
    }
}
