// The to-do list, the reminder list and the vital statistics, run end to end through the
// headless driver, with the slot files' bytes checked afterwards.
#include "Headless.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A record is one length byte, 80 title bytes and 1501 body bytes, 1582 in all, so the body begins
// at byte 81. Position 0 of the body stays zero when text is typed; the text starts at position 1.
constexpr std::size_t RecordBytes = 1582;
constexpr std::size_t BodyOffset = 81;
const std::string Block = "\xDB"; // a glyph with every pixel set

// What a test needs to run the same steps on each of the lists. HeaderColour also tells the list
// from a slot's view: pixel (155, 55) has this colour while the list is up, and the tests expect 0
// (a title block) or 7 (an empty title) there once a view covers it.
struct ListCase {
    const char* Name;
    const char* Key; // on the main screen
    const char* File;
    int HeaderColour; // list header strip at (155, 55)
};

const ListCase Lists[] = {
    {"Todo", "T", "HTODO.DAT", 1},
    {"Reminder", "R", "HREMIND.DAT", 4},
    {"Facts", "V", "HFACTS.DAT", 2},
};

// A reference into Lists, not a copy, because tests pick out the reminder list by address with
// &list == &Reminder. Their loops must therefore take each list by reference too; a copied
// ListCase would never compare equal.
const ListCase& Reminder = Lists[1];

// Sixteen records, the listed slots (1-15, 16 for the record past the list) filled.
std::string SlotFile(const std::map<int, std::string>& titles,
                     const std::map<int, std::string>& bodies = {}) {
    // Unlisted slots become records with an empty title and body, so the file has its full 16
    // records whatever the maps hold. Keys outside 1 to 16 are not looked up and have no effect.
    // Record 16 lets a test see whether something reached past the fifteen slots.
    std::string bytes;
    for (int slot = 1; slot <= 16; ++slot) {
        auto title = titles.find(slot);
        auto body = bodies.find(slot);
        bytes += NoteRecordWith(title == titles.end() ? "" : title->second,
                                body == bodies.end() ? "" : body->second);
    }
    return bytes;
}

// Slot k carries a block at title column k - 1, so the view's title field names the slot.
std::string MarkedSlotFile() {
    // Slot 3, for example, gets two spaces and then the block. No two slots have their block in
    // the same column, so one pixel is enough to tell which slot was opened.
    std::map<int, std::string> titles;
    for (int slot = 1; slot <= 15; ++slot) titles[slot] = std::string(slot - 1, ' ') + Block;
    return SlotFile(titles);
}

// Title columns are 8 pixels wide from x = 152, and 155 lies inside the first. Slot 7 has its
// block in column 6, so the pixel looked at is 155 + 8 * 6 = 203, which must have the text colour
// 0. Use it only with MarkedSlotFile.
std::string ExpectViewOfSlot(int slot) {
    return "expect pixel " + std::to_string(155 + 8 * (slot - 1)) + " 55 0\n";
}

// Slots count from 1, so slot 3 starts at byte 2 * 1582 = 3164. On a short file substr cuts the
// record or throws once the start is past the end, which is why tests that expect a changed file
// assert its size first.
std::string Record(const std::string& file, int slot) {
    return file.substr(static_cast<std::size_t>(slot - 1) * RecordBytes, RecordBytes);
}
// The cast keeps a length byte above 127 from turning negative and then into a huge count. The
// length is not limited to 80 here, so a damaged title would run on into the body.
std::string TitleOf(const std::string& record) {
    return record.substr(1, static_cast<uint8_t>(record[0]));
}
// Returns everything from byte 81 on, including the unused position 0, so index 1 is the first
// cell of text.
std::string BodyOf(const std::string& record) {
    return record.substr(BodyOffset);
}

// Builds one key line for each name. The tests count their closing Escs exactly: from a slot's
// view one returns to the list, one leaves the list and one ends the program.
std::string Keys(const std::vector<std::string>& names) {
    std::string script;
    for (const std::string& name : names) script += "key " + name + "\n";
    return script;
}

} // namespace

// Opening: Enter and a click, the row band, the list's bounds.

TEST(SlotListsOpen, EnterAndClickOpenTheRightSlot) {
    // Steps run with the list just opened and slot 1 selected, and must end with a slot's view on
    // the screen. Slot is the one whose view is expected.
    struct Case {
        const char* What;
        std::string Steps;
        int Slot;
    };
    // A click on a band opens that band's slot, whatever was selected; a click between bands or
    // below the last one opens the selected slot. Going from slot 1 to 15 takes 14 Downs, so 16
    // include two that must be dropped: one Up afterwards has to give 14, not 15.
    const std::vector<Case> cases = {
        {"Enter on the first slot", Keys({"Enter"}), 1},
        {"Enter after two Downs", Keys({"Down", "Down", "Enter"}), 3},
        {"left click on row 7 with slot 2 selected", Keys({"Down"}) + "click 300 170\n", 7},
        {"left click between bands 7 and 8", Keys({"Down"}) + "click 300 177\n", 2},
        {"left click below the last band", Keys({"Down", "Down"}) + "click 300 306\n", 3},
        {"left click on the last band", "click 100 300\n", 15},
        {"Down on slot 15 stays", Repeat("key Down\n", 16) + Keys({"Enter"}), 15},
        {"Up on slot 1 stays", Keys({"Up", "Enter"}), 1},
        {"Down past the end, then Up", Repeat("key Down\n", 16) + Keys({"Up", "Enter"}), 14},
        {"the down-arrow button", "click 430 25\nclick 430 25\nkey Enter\n", 3},
        {"the up-arrow button", "click 430 25\nclick 430 25\nclick 460 25\nkey Enter\n", 2},
    };
    for (const ListCase& list : Lists) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(list.Name) + ": " + c.What);
            TempDir dir;
            dir.Write(list.File, MarkedSlotFile());
            std::string script =
                Keys({list.Key}) + c.Steps + ExpectViewOfSlot(c.Slot) + Keys({"Esc", "Esc", "Esc"});
            HeadlessRun run = RunHeadless(dir, script);
            EXPECT_EQ(run.ExitCode, 0) << run.Output;
            // Opening a slot must not write, not even the same record in a changed form, so the
            // whole file is compared.
            EXPECT_EQ(dir.Read(list.File), MarkedSlotFile());
        }
    }
}

// In the reminder list the right click must do nothing, so the list's own strip is still expected.
// That script then opens a slot with Enter, so both kinds of list stand in a view when the same
// three Escs follow.
TEST(SlotListsOpen, RightClickOpensOnlyTheTodoAndFactsLists) {
    for (const ListCase& list : Lists) {
        SCOPED_TRACE(list.Name);
        TempDir dir;
        dir.Write(list.File, MarkedSlotFile());
        bool opens = std::string(list.Name) != "Reminder";
        // A right click on row 7 opens the selected slot, the band selecting nothing.
        std::string expect =
            opens ? ExpectViewOfSlot(2)
                  : "expect pixel 155 55 " + std::to_string(list.HeaderColour) + "\n";
        std::string script = Keys({list.Key, "Down"}) + "click 300 170 right\n" + expect +
                             (opens ? "" : "key Enter\n") + Keys({"Esc", "Esc", "Esc"});
        HeadlessRun run = RunHeadless(dir, script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
    }
}

TEST(SlotListsOpen, ViewShowsTitleAndBodyOfAnEmptyOrFilledSlot) {
    TempDir dir;
    // The title block follows the six characters of "12/24 ", so it covers x = 152 + 48 = 200 to
    // 207. Slot 1 is empty and must show the background 7 at both places; slot 2 must show the
    // text colour 0. Checking the empty view first shows that the pixels are not dark anyway.
    dir.Write(Reminder.File, SlotFile({{2, "12/24 " + Block}}, {{2, Block}}));
    // Body position 1 is the cell at (72, 72); the title at (152, 52).
    std::string script = Keys({"R", "Enter"}) + "expect pixel 200 55 7\nexpect pixel 75 75 7\n" +
                         Keys({"Esc", "Down", "Enter"}) +
                         "expect pixel 203 55 0\nexpect pixel 75 75 0\n" +
                         Keys({"Esc", "Esc", "Esc"});
    HeadlessRun run = RunHeadless(dir, script);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
}

// The click at (20, 5) takes the place of the Esc that leaves the list, so only one key Esc is
// left to end the program. No slot file is written beforehand, so the lists are also opened on
// what start-up makes of an empty directory.
TEST(SlotListsOpen, EscFieldLeavesAndEachListIsCaptioned) {
    for (const ListCase& list : Lists) {
        SCOPED_TRACE(list.Name);
        TempDir dir;
        std::string script = Keys({list.Key}) + "expect pixel 155 55 " +
                             std::to_string(list.HeaderColour) + "\nclick 20 5\nkey Esc\n";
        HeadlessRun run = RunHeadless(dir, script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
    }
}

TEST(SlotListsOpen, RefusedDesktopPatternTakesTheArrowButtonsFill) {
    // Pattern 13 is refused, so the desktop keeps the light grey of the last arrow button,
    // not the yellow of the top bar.
    const std::string config =
        "\r\n13\r\n1\r\n0\r\n7\r\n0\r\n14\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n0\r\n";
    for (const ListCase& list : Lists) {
        SCOPED_TRACE(list.Name);
        TempDir dir;
        dir.Write("dezo.cfg", config);
        // The pixel at (5, 5) shows that the top bar did take its yellow 14, and the two at x = 30
        // and x = 620 that the colour did not carry over to the desktop on either side.
        HeadlessRun run = RunHeadless(dir, Keys({list.Key}) + "expect pixel 5 5 14\n"
                                                              "expect pixel 30 200 7\n"
                                                              "expect pixel 620 200 7\n"
                                                              "key Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
    }
}

// Update

TEST(SlotListsUpdate, ReminderTitleIsBuiltFromItsThreeFields) {
    // Fields holds the keys for the month, day and description, including the key that leaves each
    // field. Title is what the record must hold afterwards.
    struct Case {
        const char* What;
        std::string Fields;
        std::string Title;
    };
    // The title is month, "/", day, " - " and description, with nothing checked or filled in:
    // three empty fields still give "/ - ". The last case types 123 as the day and gets 12, since
    // the field takes two characters. It also leaves the fields by Enter, Esc and Down, which all
    // keep what was typed.
    const std::vector<Case> cases = {
        {"month, day, description",
         "type 07\nkey Enter\ntype 04\nkey Enter\ntype Dentist\nkey Enter\n", "07/04 - Dentist"},
        {"all three empty", Keys({"Enter", "Enter", "Enter"}), "/ - "},
        {"fields are not validated", "type x9\nkey Enter\ntype 123\nkey Esc\ntype a\nkey Down\n",
         "x9/12 - a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        // Slot 3 starts with a title and a text, so the test can tell that the old title is
        // replaced while the old text stays. Slot 4 is filled to show a write that lands one
        // record too far.
        const std::string before = SlotFile({{3, "12/05 - Old"}, {4, "keep"}}, {{3, "old"}});
        dir.Write(Reminder.File, before);
        std::string script = Keys({"R", "Down", "Down", "Enter", "u"}) + c.Fields + "type Hi\n" +
                             Keys({"Esc", "Esc", "Esc"});
        HeadlessRun run = RunHeadless(dir, script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        const std::string after = dir.Read(Reminder.File);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(TitleOf(Record(after, 3)), c.Title);
        // Typing inserts before the old text, so Hi and old become Hiold from position 1. The
        // string needs its explicit length 6 because it begins with a zero byte, where a plain
        // literal would end.
        EXPECT_EQ(BodyOf(Record(after, 3)).substr(0, 6), std::string("\0Hiold", 6));
        for (int slot : {1, 2, 4, 16}) EXPECT_EQ(Record(after, slot), Record(before, slot));
    }
}

TEST(SlotListsUpdate, SubjectFieldStartsWithTheCurrentTitle) {
    for (const ListCase& list : Lists) {
        // The reminder list asks for three fields instead of a subject and is covered by the test
        // above.
        if (&list == &Reminder) continue;
        SCOPED_TRACE(list.Name);
        TempDir dir;
        const std::string before = SlotFile({{1, "Milk"}, {2, "Bread"}});
        dir.Write(list.File, before);
        // The Update button as well as U starts the update.
        std::string script = Keys({list.Key, "Down", "Enter"}) + "click 100 25\n" +
                             "type  and eggs\nkey Enter\ntype X\n" + Keys({"Esc", "Esc", "Esc"});
        HeadlessRun run = RunHeadless(dir, script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        const std::string after = dir.Read(list.File);
        // In the script the first space after type ends the command word and the second belongs to
        // the text. The field opens with Bread and the cursor behind it, so typing " and eggs"
        // gives the whole title; a field that opened empty would lose Bread.
        EXPECT_EQ(TitleOf(Record(after, 2)), "Bread and eggs");
        EXPECT_EQ(BodyOf(Record(after, 2))[1], 'X');
        EXPECT_EQ(Record(after, 1), Record(before, 1));
    }
}

// Both x and the click close the view. The Enter between them opens it again, so that the click is
// tried in a view as well, and two Escs are then enough to leave the list and end the program.
TEST(SlotListsUpdate, AnyOtherEventInTheViewWritesNothing) {
    for (const ListCase& list : Lists) {
        SCOPED_TRACE(list.Name);
        TempDir dir;
        const std::string before = SlotFile({{1, "Milk"}});
        dir.Write(list.File, before);
        std::string script =
            Keys({list.Key, "Enter", "x", "Enter"}) + "click 300 25\n" + Keys({"Esc", "Esc"});
        HeadlessRun run = RunHeadless(dir, script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(dir.Read(list.File), before);
    }
}

// Delete

TEST(SlotListsDelete, YesEmptiesTheSlotInPlaceAndOtherAnswersWriteNothing) {
    for (const ListCase& list : Lists) {
        // Both cases of y confirm. The letter n and Enter stand for the other answers, which must
        // leave the file as it was byte for byte.
        for (const char* answer : {"y", "Y", "n", "Enter"}) {
            SCOPED_TRACE(std::string(list.Name) + " answer " + answer);
            TempDir dir;
            // The 1500 characters fill the body from position 1 to its last cell, so a delete that
            // clears only part of it leaves bytes behind. The slots on both sides are filled to
            // show that deleting does not move the later records up.
            const std::string before = SlotFile({{2, "one"}, {3, "03/15 - two"}, {4, "three"}},
                                                {{3, std::string(1500, 'b')}});
            dir.Write(list.File, before);
            std::string script = Keys({list.Key, "Down", "Down", "d", answer}) +
                                 "expect pixel 155 55 " + std::to_string(list.HeaderColour) + "\n" +
                                 Keys({"Esc", "Esc"});
            // In the reminder list Enter as the answer goes on to open slot 1.
            if (&list == &Reminder && std::string(answer) == "Enter")
                script = Keys({list.Key, "Down", "Down", "d", answer}) + "expect pixel 155 55 7\n" +
                         Keys({"Esc", "Esc", "Esc"});
            HeadlessRun run = RunHeadless(dir, script);
            EXPECT_EQ(run.ExitCode, 0) << run.Output;
            const std::string after = dir.Read(list.File);
            ASSERT_EQ(after.size(), before.size());
            bool yes = std::string(answer) == "y" || std::string(answer) == "Y";
            if (!yes) {
                EXPECT_EQ(after, before);
                continue;
            }
            const std::string deleted = Record(after, 3);
            // The reminder list leaves a title of 30 spaces, length byte included, where the other
            // two leave length 0. Start-up has to cope with that blank title, which
            // OnlyTwoDigitDaysAreFound tries.
            EXPECT_EQ(TitleOf(deleted), &list == &Reminder ? std::string(30, ' ') : "");
            EXPECT_EQ(BodyOf(deleted), std::string(1501, '\0'));
            for (int slot : {1, 2, 4, 16}) EXPECT_EQ(Record(after, slot), Record(before, slot));
        }
    }
}

// Esc does more than the answer n, after which the list stays open: here it answers the question
// and also leaves the list. A third Esc would be one too many.
TEST(SlotListsDelete, EscAnswerCancelsAndLeavesTheList) {
    for (const ListCase& list : Lists) {
        SCOPED_TRACE(list.Name);
        TempDir dir;
        const std::string before = SlotFile({{1, "one"}});
        dir.Write(list.File, before);
        // One Esc answers and leaves; the second ends the program.
        HeadlessRun run = RunHeadless(dir, Keys({list.Key, "d", "Esc", "Esc"}));
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(dir.Read(list.File), before);
    }
}

// Move

TEST(SlotListsMove, OnlyAGoodTargetAnsweredYesCopies) {
    // Target is typed as the slot number, and Answer is the key given to the question after it.
    struct Case {
        const char* Target;
        const char* Answer;
        int CopiedTo; // 0: nothing written
    };
    // A target counts when it reads as a number from 1 to 15. A leading space is accepted and a
    // trailing one is not, and 16 is refused although the file has that record. The number is
    // taken in 16 bits, so 65539 becomes 65539 - 65536 = 3 and copies to slot 3. Target 2 is the
    // source itself, which leaves the file unchanged.
    const Case cases[] = {
        {"3", "Y", 3}, {"3", "y", 3},  {" 15", "Y", 15}, {"2", "Y", 2},
        {"3", "n", 0}, {"16", "Y", 0}, {"0", "Y", 0},    {"x", "Y", 0},
        {"", "Y", 0},  {"3 ", "Y", 0}, {"-1", "Y", 0},   {"65539", "Y", 3},
    };
    for (const ListCase& list : Lists) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(list.Name) + " target '" + c.Target + "' " + c.Answer);
            TempDir dir;
            const std::string before =
                SlotFile({{2, "from"}, {3, "three"}, {16, "past"}}, {{2, "body"}});
            dir.Write(list.File, before);
            // An empty target sends no type line at all, so the field is left by Enter alone.
            std::string target = c.Target[0] == '\0' ? "" : "type " + std::string(c.Target) + "\n";
            std::string script =
                Keys({list.Key, "Down", "m"}) + target + Keys({"Enter", c.Answer, "Esc", "Esc"});
            HeadlessRun run = RunHeadless(dir, script);
            EXPECT_EQ(run.ExitCode, 0) << run.Output;
            const std::string after = dir.Read(list.File);
            ASSERT_EQ(after.size(), before.size());
            for (int slot = 1; slot <= 16; ++slot) {
                // Move copies: slot 2 must keep its record even when the copy is made. The
                // expression yields a new string, and binding it to a const reference keeps it
                // alive to the end of the loop body.
                const std::string& expected =
                    slot == c.CopiedTo ? Record(before, 2) : Record(before, slot);
                EXPECT_EQ(Record(after, slot), expected) << "slot " << slot;
            }
        }
    }
}

// The move counts the slots when it is answered: a count that failed when the list opened
// does not refuse it, and one that fails then is told with the error box.
TEST(SlotListsMove, TheSlotsAreCountedWhenTheMoveIsAnswered) {
    // The place of the fault line in the script decides which open fails: before T it hits the
    // count made when the list opens, just before y the one made for the answer. In the second
    // case pixel (300, 130) must show the error box, which Space then closes.
    const struct {
        const char* Name;
        std::string Script;
        bool Copied;
    } cases[] = {
        {"count failed at opening",
         "fault open 1 eio\n" + Keys({"T", "Down", "m"}) + "type 3\n" +
             Keys({"Enter", "y", "Esc", "Esc"}),
         true},
        {"count fails at the move",
         Keys({"T", "Down", "m"}) + "type 3\nkey Enter\n" +
             "fault open 1 eio\nkey y\nexpect pixel 300 130 1\n" + Keys({"Space", "Esc", "Esc"}),
         false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string before = SlotFile({{2, "from"}, {3, "three"}});
        dir.Write("HTODO.DAT", before);
        HeadlessRun run = RunHeadless(dir, "move 320 200\n" + c.Script);
        EXPECT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        const std::string after = dir.Read("HTODO.DAT");
        // With the comparison inside EXPECT_TRUE a failure prints the case's name and not two
        // records of 1582 raw bytes.
        EXPECT_TRUE(Record(after, 3) == (c.Copied ? Record(before, 2) : Record(before, 3)))
            << c.Name;
    }
}

TEST(SlotListsMove, OnlyTheReminderListKeepsTheAnswerKey) {
    for (const ListCase& list : Lists) {
        SCOPED_TRACE(list.Name);
        TempDir dir;
        dir.Write(list.File, MarkedSlotFile());
        // The answer Enter declines the move in each list. The reminder list then handles the same
        // key again as a command, so it ends in a view and needs an Esc more; the others get a
        // harmless Up in its place, so the scripts have the same length.
        bool keeps = &list == &Reminder;
        // Enter as the answer: the reminder list then opens slot 1, the others stay.
        std::string expect =
            keeps ? ExpectViewOfSlot(1)
                  : "expect pixel 155 55 " + std::to_string(list.HeaderColour) + "\n";
        std::string script = Keys({list.Key, "Down", "m"}) + "type 5\n" + Keys({"Enter", "Enter"}) +
                             expect + Keys({keeps ? "Esc" : "Up", "Esc", "Esc"});
        HeadlessRun run = RunHeadless(dir, script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(dir.Read(list.File), MarkedSlotFile());
    }
}

TEST(SlotListsMove, ClickOnMoveAndDeleteButtons) {
    TempDir dir;
    const std::string before = SlotFile({{1, "first"}, {2, "second"}});
    dir.Write(Reminder.File, before);
    // The click at x = 270 is Move and the one at x = 190 is Delete. The order matters: slot 1 is
    // first copied to slot 2 and then emptied, so slot 2 must end with the old first record. That
    // also shows that slot 1 is the selected one after the move.
    std::string script = "key R\nclick 270 25\ntype 2\nkey Enter\nkey y\n"
                         "click 190 25\nkey y\nkey Esc\nkey Esc\n";
    HeadlessRun run = RunHeadless(dir, script);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::string after = dir.Read(Reminder.File);
    EXPECT_EQ(Record(after, 2), Record(before, 1));
    EXPECT_EQ(TitleOf(Record(after, 1)), std::string(30, ' '));
}

// Help: each list shows its own page.

TEST(SlotListsHelp, EachListShowsItsPage) {
    struct Case {
        const ListCase& List;
        int Page;
    };
    // The page number belongs to the list and does not follow the order of the lists: the vital
    // statistics use page 2.
    const Case cases[] = {{Lists[0], 7}, {Lists[1], 8}, {Lists[2], 2}};
    // Page p of this help text is a row of p blocks from (50, 50).
    std::string help;
    for (int page = 1; page <= 9; ++page) help += "$   " + std::string(page, '\xDB');
    for (const Case& c : cases) {
        for (const char* how : {"key h\n", "key H\n", "click 30 25\n"}) {
            SCOPED_TRACE(std::string(c.List.Name) + " " + how);
            TempDir dir;
            dir.Write("HELP.DAT", help);
            // For page 7 the last block is probed at 50 + 8 * 6 + 3 = 101, and the cell after it
            // at 109 must be background. Together the two pixels allow exactly seven blocks, so
            // neither a shorter nor a longer page passes.
            int lastBlock = 50 + 8 * (c.Page - 1) + 3;
            std::string script = Keys({c.List.Key}) + how + "expect pixel " +
                                 std::to_string(lastBlock) + " 53 0\nexpect pixel " +
                                 std::to_string(lastBlock + 8) + " 53 7\n" +
                                 Keys({"Space", "Esc", "Esc"});
            HeadlessRun run = RunHeadless(dir, script, false);
            EXPECT_EQ(run.ExitCode, 0) << run.Output;
        }
    }
}

// Start-up: the reminder display of today's reminder.

TEST(SlotListsStartUp, DisplayOptionDecidesWhetherTodaysReminderIsShown) {
    // Options 0, 3 and 4 show the reminder; 1, 2, 5 and the out-of-range 9 do not. The script sets
    // no date, so the 01/05 in the title relies on the date the headless clock starts with.
    const std::pair<int, bool> cases[] = {{0, true}, {1, false}, {2, false}, {3, true},
                                          {4, true}, {5, false}, {9, false}};
    for (auto [option, shown] : cases) {
        SCOPED_TRACE("DisplayOption " + std::to_string(option));
        TempDir dir;
        dir.Write("dezo.cfg", ConfigWithDisplayOption(option));
        dir.Write(Reminder.File, SlotFile({{5, "01/05 " + Block}}, {{5, Block}}));
        HeadlessRun run = RunHeadless(dir, "shot first.ppm\nkey Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        const std::string shot = dir.Read("first.ppm");
        // Colour 3 at (300, 25) is the mark of the reminder display. It is compared with shown in
        // both directions, as are the beeps: three with the display, none without.
        EXPECT_EQ(PpmPixel(shot, 300, 25) == 3, shown);
        EXPECT_EQ(Beeps(run.Trace), shown ? 3 : 0);
        if (shown) {
            EXPECT_EQ(PpmPixel(shot, 203, 55), 0); // slot 5's title
            EXPECT_EQ(PpmPixel(shot, 75, 75), 0);  // and its text
        }
    }
}

TEST(SlotListsStartUp, OnlyTwoDigitDaysAreFound) {
    struct Case {
        const char* Date;
        std::string Title;
        int Slot;
        bool Shown;
    };
    // The month matches with or without its leading zero, but the day must have two digits: on 4
    // July 7/04 is found and 7/4 is not. On the 15th the day has two digits anyway, so 3/15
    // matches. Slot 16 lies past the list and is not searched, and the 30 spaces a deleted
    // reminder leaves match no date.
    const std::vector<Case> cases = {
        {"1993-07-04", "07/04 - Holiday", 1, true},
        {"1993-07-04", "7/4 - Holiday", 1, false},
        {"1993-07-04", "7/04 - Holiday", 15, true},
        {"1994-03-15", "03/15 - Tax", 3, true},
        {"1994-03-15", "3/15 - Tax", 3, true},
        {"1994-03-05", "3/5 - Tax", 3, false},
        {"1993-12-05", "12/05 - Dentist", 7, true},
        {"1993-01-05", "01/05 - Past the list", 16, false},
        {"1993-01-05", std::string(30, ' '), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Date) + " '" + c.Title + "'");
        TempDir dir;
        dir.Write(Reminder.File, SlotFile({{c.Slot, c.Title}}));
        HeadlessRun run = RunHeadless(dir, "date " + std::string(c.Date) +
                                               "\nshot first.ppm\nkey Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(PpmPixel(dir.Read("first.ppm"), 300, 25) == 3, c.Shown);
        EXPECT_EQ(Beeps(run.Trace), c.Shown ? 3 : 0);
    }
}

TEST(SlotListsStartUp, ReminderTypedInTheListIsFoundNextStart) {
    TempDir dir;
    std::string typed = Keys({"R", "Down", "Enter", "u"}) +
                        "type 07\nkey Enter\ntype 04\nkey Enter\ntype Fireworks\nkey Enter\n" +
                        Keys({"Esc", "Esc", "Esc"});
    // The second run reads the file this one writes, so there is no point in going on if it fails.
    // The two dates are a year apart because the title holds only month and day: the reminder must
    // come up again.
    ASSERT_EQ(RunHeadless(dir, "date 1993-07-04\n" + typed).ExitCode, 0);
    HeadlessRun run = RunHeadless(dir, "date 1994-07-04\nshot first.ppm\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(PpmPixel(dir.Read("first.ppm"), 300, 25), 3);
}

// Damaged and short files, and a full disk.

TEST(SlotListsFaults, ShortFileAndDamagedTitleNeverSpreadStaleData) {
    TempDir dir;
    std::string title80(80, 'x');
    std::string damaged = NoteRecordWith("keep", "body");
    damaged[0] = static_cast<char>(255); // a length past the capacity reads as 80
    damaged.replace(1, 80, title80);
    // A damaged tail keeps start-up from completing the file: slot 4 is a fragment and slot 5
    // lies past the end.
    const std::string fragment(100, 'g');
    const std::string before =
        NoteRecordWith("first", "one") + damaged + NoteRecordWith("third") + fragment;
    dir.Write("HTODO.DAT", before);
    // Slot 5's view is empty, Move from it writes nothing, and its update starts from an
    // empty record.
    std::string script = Keys({"T"}) + Repeat("key Down\n", 4) + "key m\ntype 2\n" +
                         Keys({"Enter", "y"}) + Repeat("key Down\n", 4) + Keys({"Enter"}) +
                         "expect pixel 155 55 7\nexpect pixel 75 75 7\n" + Keys({"u"}) +
                         "type new\n" +
                         Keys({"Enter", "Esc", "Down", "Enter", "Esc", "Esc", "Esc"});
    HeadlessRun run = RunHeadless(dir, script);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::string after = dir.Read("HTODO.DAT");
    // Writing slot 5 makes the file five whole records long, 7910 bytes. The first 4846 bytes must
    // be as before, including the damaged length byte 255, and the rest of slot 4 must be zeros:
    // 1582 - 100 = 1482 of them.
    ASSERT_EQ(after.size(), 5 * RecordBytes);
    EXPECT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(Record(after, 4), fragment + std::string(RecordBytes - fragment.size(), '\0'));
    EXPECT_EQ(TitleOf(Record(after, 5)), "new");
    EXPECT_EQ(BodyOf(Record(after, 5)), std::string(1501, '\0'));
}

// A slot cut short shows what there is of it; Update and Move refuse it with the error box
// and write nothing, and a read failing when Update starts refuses the same way.
TEST(SlotListsFaults, ASlotThatCannotBeReadIsShownAndNeverWritten) {
    const std::string whole = NoteRecordWith("first", "one") + NoteRecordWith("second");
    // The 200 bytes kept of the third record are its length byte, the whole title and 119 bytes of
    // the body. The title can therefore still be shown, which the first case checks at pixel (155,
    // 55), although the record is not whole.
    const std::string cut = whole + NoteRecordWith(Block + "cut").substr(0, 200);
    const struct {
        const char* Name;
        std::string Fixture;
        std::string Keys;
    } cases[] = {
        {"update of a cut slot", cut,
         Repeat("key Down\n", 2) + "key Enter\nexpect pixel 155 55 0\nkey u\n"},
        {"move of a cut slot", cut,
         Repeat("key Down\n", 2) + "key m\ntype 1\n" + Keys({"Enter", "y"})},
        {"update after a failed read", SlotFile({{1, "first"}}),
         "key Enter\nfault read 1 eio\nkey u\n"},
    };
    // After Space has closed the error box, Zz is typed on purpose: had Update gone on regardless,
    // the letters would end up in the record and the file would differ. In the last case the read
    // fault is set after the view has opened, so it hits the read made by Update.
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("HTODO.DAT", c.Fixture);
        HeadlessRun run = RunHeadless(dir, "key T\n" + c.Keys +
                                               "expect pixel 300 130 1\n" // the error box
                                               "key Space\n"
                                               "type Zz\n" +
                                               Keys({"Enter", "Esc", "Esc", "Esc"}));
        EXPECT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        EXPECT_TRUE(dir.Read("HTODO.DAT") == c.Fixture) << c.Name;
    }
}

TEST(SlotListsFaults, FullDiskStopsTheUpdateWithItsErrorNumber) {
    TempDir dir;
    const std::string before = SlotFile({{1, "Milk"}});
    dir.Write("HTODO.DAT", before);
    // The fault is set after the title is entered and before the Esc that ends the editor, because
    // that Esc is what writes the record. The run stops there with code 101 and the file keeps its
    // old bytes, without even the new title.
    std::string script = Keys({"T", "Enter", "u"}) + "type  and eggs\nkey Enter\nfault diskfull\n" +
                         Keys({"Esc", "Esc", "Esc"});
    HeadlessRun run = RunHeadless(dir, script);
    EXPECT_EQ(run.ExitCode, 101) << run.Output;
    EXPECT_NE(run.Output.find("Runtime error 101"), std::string::npos) << run.Output;
    EXPECT_EQ(dir.Read("HTODO.DAT"), before);
}

// An interrupted first start leaves a list file short, perhaps with part of an empty record:
// the next start completes it. A tail that holds anything but zeros is left as it is.
TEST(SlotListsFaults, StartUpCompletesAShortFileOnlyWhenItsTailIsEmpty) {
    const std::string three = NoteRecordWith("a", "1") + NoteRecordWith("b") + NoteRecordWith("c");
    // Three records and 13 empty ones make the full 16. The fixture with 500 zeros must give the
    // same result, so its partial record is filled up and counted as one of the 13; adding 13
    // records behind it would leave the file 500 bytes too long.
    const std::string completed = three + std::string(13 * RecordBytes, '\0');
    const std::string damaged = three + std::string(500, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {three, completed},
        {three + std::string(500, '\0'), completed},
        {damaged, damaged},
    };
    for (const auto& [fixture, expected] : cases) {
        TempDir dir;
        dir.Write("HTODO.DAT", fixture);
        HeadlessRun run = RunHeadless(dir, "key Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        const std::string after = dir.Read("HTODO.DAT");
        EXPECT_EQ(after.size(), expected.size());
        EXPECT_TRUE(after == expected) << "a file of " << fixture.size() << " bytes";
    }
}
