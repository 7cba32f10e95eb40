/*
 * Runs the whole headless program on a temporary directory and checks what the setup screen does
 * to dezo.cfg. A case gives the keys for the setup screen, whether the file must be written, and
 * the settings it must then hold. The expected bytes come from WrittenText, while the starting
 * file is HandWritten, which holds the same values in other bytes, so even a save that changes no
 * value shows. The SetupMouse tests cover the mouse switch, including a disk fault and an unusual
 * stored value.
 */
#include "Headless.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The defaults equal the values in HandWritten, so a case names only the fields it changes. Change
// one and the other must follow.
struct Settings {
    int ScreenBackground = 1, ScreenForeground = 0, WindowBackground = 7, WindowForeground = 0,
        Bar = 7, ComPort = 2, DialType = 1, MenuBar = 8, MouseOff = 0, DisplayOption = 4;
};

// The settings file as the program writes it.
std::string WrittenText(const Settings& s) {
    // The empty first line and the 9 are fixed because no case here changes them. The order of the
    // numbers below is the file format.
    std::string text = "\r\n9\r\n";
    for (int n : {s.ScreenBackground, s.ScreenForeground, s.WindowBackground, s.WindowForeground,
                  s.Bar, s.ComPort, s.DialType})
        text += std::to_string(n) + "\r\n";
    text += "\r\n \r\n0\r\n";
    for (int n : {s.MenuBar, s.MouseOff, s.DisplayOption}) text += std::to_string(n) + "\r\n";
    return text;
}

// The same settings written by hand with leading blanks: any write changes its bytes.
const char* HandWritten =
    "\r\n9\r\n 1\r\n 0\r\n 7\r\n 0\r\n 7\r\n 2\r\n 1\r\n\r\n \r\n0\r\n 8\r\n 0\r\n 4\r\n";

// Takes a plain function pointer, so only lambdas without captures can be passed.
Settings With(void (*change)(Settings&)) {
    Settings s;
    change(s);
    return s;
}

struct SetupCase {
    const char* Name;
    std::string Script; // after S on the main screen; the main screen's ESC follows
    bool Written;
    Settings Expected;
};

// gtest finds this by its name and signature and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.Name;
}

std::vector<SetupCase> SetupCases() {
    // One answer for each of the six colour questions; a missing one would leave the later keys
    // answering the wrong question.
    const std::string enters = Repeat("key Enter\n", 6);
    const std::string fours = Repeat("type 4\nkey Enter\n", 6);
    // Where Expected is {} but Written is true, the values end as they began and only the
    // rewritten bytes prove the save. ModemToneThenPulseAndLowByte does this in two passes: the
    // first stores port 1 and tone, the second types 258, of which the low byte 258 - 256 = 2 is
    // kept, and p puts the dial type back to 1.
    return {
        {"EnterOnExitMenu", "key Enter\n", false, {}},
        {"EscLeaves", "key Esc\n", false, {}},
        {"ClickOnExitMenuRow", "click 400 45\n", false, {}},
        {"UpOnTheFirstItemStays", "key Up\nkey Enter\n", false, {}},
        {"ModemDeclined", "key m\nkey n\n", false, {}},
        {"ModemEmptyAnswers", "key M\nkey y\nkey Enter\nkey Enter\n", true,
         With([](Settings& s) { s.ComPort = 0; })},
        {"ModemPortAndTone", "key m\nkey Y\ntype 1\nkey Enter\ntype t\nkey Enter\n", true,
         With([](Settings& s) {
             // The answer t is stored as dial type 0 and p as 1; any other answer, or none, keeps
             // the old dial type. An empty or unreadable port becomes 0 instead.
             s.ComPort = 1;
             s.DialType = 0;
         })},
        {"ModemToneThenPulseAndLowByte",
         "key m\nkey y\ntype 1\nkey Enter\ntype T\nkey Enter\n"
         "key s\nkey Down\nkey Enter\nkey y\ntype 258\nkey Enter\ntype p\nkey Enter\n",
         true, With([](Settings& s) { s.ComPort = 2; })},
        {"ModemOtherDialAnswerKeeps", "key m\nkey y\ntype x\nkey Enter\ntype q\nkey Enter\n", true,
         With([](Settings& s) { s.ComPort = 0; })},
        {"ColoursEmptyAndSaved", "key c\n" + enters + "key y\n", true, With([](Settings& s) {
             // An empty colour answer counts as 0 and does not keep the old colour. The display
             // option differs: its old value stands in the field, so Enter keeps it and Backspace
             // must remove it first.
             s.ScreenBackground = s.ScreenForeground = s.WindowBackground = 0;
             s.WindowForeground = s.Bar = s.MenuBar = 0;
         })},
        {"ColoursNotSaved", "key C\n" + fours + "key n\nexpect pixel 300 20 8\n", false, {}},
        {"ColoursSaved", "key c\n" + fours + "key Y\nexpect pixel 300 20 4\n", true,
         With([](Settings& s) {
             // The pixel at 300, 20 shows the menu bar colour: 4 once the answers are saved, still
             // 8 when they are declined.
             s.ScreenBackground = s.ScreenForeground = s.WindowBackground = 4;
             s.WindowForeground = s.Bar = s.MenuBar = 4;
         })},
        {"ColourNotANumberIsZero",
         "key c\ntype 1x\nkey Enter\ntype 99\nkey Enter\n" + Repeat("type 3\nkey Enter\n", 4) +
             "key y\n",
         true, With([](Settings& s) {
             // The first question is the window foreground, where "1x" is no number and gives 0.
             // The second is the window background, where 99 is stored without a range check.
             s.WindowForeground = 0;
             s.WindowBackground = 99;
             s.ScreenForeground = s.ScreenBackground = s.Bar = s.MenuBar = 3;
         })},
        {"DisplayOptionEnterKeeps", "key d\nkey Enter\n", true, {}},
        {"DisplayOptionTyped", "key D\nkey Backspace\ntype 2\nkey Enter\n", true,
         With([](Settings& s) { s.DisplayOption = 2; })},
        {"DisplayOptionByMenu",
         "key Down\nkey Down\nkey Down\nkey Enter\nkey Backspace\nkey Enter\n", true,
         With([](Settings& s) { s.DisplayOption = 0; })},
        {"MouseToggledOnce", Repeat("key Down\n", 5) + "key Enter\nkey Esc\n", true,
         With([](Settings& s) { s.MouseOff = 1; })},
        {"MouseToggledTwice", "click 50 100\nclick 50 100\nkey Esc\n", true, {}},
    };
}

class SetupFlow : public testing::TestWithParam<SetupCase> {};

TEST_P(SetupFlow, WritesExactlyWhatItShould) {
    TempDir dir;
    dir.Write("dezo.cfg", HandWritten);
    const auto before = std::filesystem::last_write_time(dir.File("dezo.cfg"));
    // Without a pause, a rewrite could get the same timestamp as the original file and pass the
    // check below unnoticed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    HeadlessRun run = RunHeadless(dir, "key s\n" + GetParam().Script + "key Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    if (GetParam().Written) {
        EXPECT_EQ(dir.Read("dezo.cfg"), WrittenText(GetParam().Expected));
    } else {
        EXPECT_EQ(dir.Read("dezo.cfg"), HandWritten);
        EXPECT_EQ(std::filesystem::last_write_time(dir.File("dezo.cfg")), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupFlow, testing::ValuesIn(SetupCases()), CaseName());

TEST(SetupMouse, EachToggleWritesAndTheMouseKeepsWorking) {
    TempDir dir;
    dir.Write("dezo.cfg", HandWritten);
    // The second toggle meets a full disk: it does write, and stops the program.
    HeadlessRun run = RunHeadless(dir, "key s\nclick 50 100\nfault diskfull\nclick 50 100\n");
    // 101 is the exit code of a failed disk write, so it shows that the second toggle reached the
    // disk.
    EXPECT_EQ(run.ExitCode, 101) << run.Output;

    TempDir second;
    second.Write("dezo.cfg", HandWritten);
    // Switched off, the pointer still works until the next start: the click leaves the menu.
    run = RunHeadless(second, "key s\nclick 50 100\nclick 400 45\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(second.Read("dezo.cfg"), WrittenText(With([](Settings& s) { s.MouseOff = 1; })));
}

TEST(SetupMouse, AValueOtherThanZeroOrOneIsWrittenUnchanged) {
    TempDir dir;
    Settings odd;
    // The toggle swaps only 0 and 1, so one click must leave 5 as it is.
    odd.MouseOff = 5;
    dir.Write("dezo.cfg", WrittenText(odd));
    HeadlessRun run = RunHeadless(dir, "key s\nclick 50 100\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("dezo.cfg"), WrittenText(odd));
}

} // namespace
