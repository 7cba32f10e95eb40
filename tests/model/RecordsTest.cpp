/*
 * Checks how a note page's cells become lines of text and back, and how record uids and reminder
 * titles are built and read. PageOf makes a raw page from texts placed at cell numbers, and the
 * page tests pass it to BodyLines or SetBodyLines with one line width, 49. Cell 0 is outside the
 * layout, so line n, counted from 0, starts at cell 1 + n * 49. A FitReport collects a message
 * when text had to be carried on or cut.
 */
#include "model/Records.h"
#include "model/Identity.h"
#include "model/Placing.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

constexpr int PageWidth = 49;

// Clears the whole record first, so cells without a given text are NUL. The positions are not
// checked: a text has to end within Body.
NoteRecord PageOf(const std::vector<std::pair<int, std::string>>& cells) {
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    for (const auto& [at, text] : cells) std::memcpy(page.Body + at, text.data(), text.size());
    return page;
}

TEST(DataSetItems, BodyLinesAreThePageAsTheEditorLaysItOut) {
    // The last cell is BodySize - 1 = 1500 = 1 + 30 * 49 + 29, so thirty empty lines come first,
    // then 29 blanks before the z.
    std::vector<std::string> LastLine(30, "");
    LastLine.push_back(std::string(29, ' ') + "z");
    struct Case {
        const char* Name;
        std::vector<std::pair<int, std::string>> Cells;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"an empty page", {}, {}},
        {"blanks only", {{1, "     "}}, {}},
        {"one line, NULs in it show as blanks", {{1, "a"}, {3, "b"}}, {"a b"}},
        {"trailing blanks dropped, a blank line kept",
         {{1, "x  "}, {1 + 2 * PageWidth, "y"}},
         {"x", "", "y"}},
        {"the line past the screen's fifteen",
         {{1 + 20 * PageWidth, "pushed"}},
         {"", "", "", "", "", "", "", "", "", "",      "",
          "", "", "", "", "", "", "", "", "", "pushed"}},
        {"the very last cell, the 30th place of line 31", {{BodySize - 1, "z"}}, LastLine},
        {"box drawing to UTF-8", {{1, "\xC9\xCD\xBB"}}, {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BodyLines(PageOf(c.Cells), PageWidth), c.Lines) << c.Name;
}

TEST(DataSetItems, LinesLaidIntoAPageComeBackAndLongOnesCarryOn) {
    std::vector<std::string> report;
    FitReport fit(report);
    NoteRecord page = PageOf({{0, "\x07"}}); // the never-shown place 0 is kept
    const std::string longLine = "one two three four five six seven eight nine ten eleven";
    // The long line has 55 characters. Its words up to "ten" take 48 of the 49 places, so "eleven"
    // moves to a line of its own.
    SetBodyLines(page, {"first", "", longLine}, PageWidth, fit, "page");
    EXPECT_EQ(page.Body[0], '\x07');
    EXPECT_EQ(BodyLines(page, PageWidth),
              (std::vector<std::string>{
                  "first", "", "one two three four five six seven eight nine ten", "eleven"}));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("carried on"), std::string::npos);
    // More than the page holds is cut, and said.
    report.clear();
    SetBodyLines(page, std::vector<std::string>(40, "x"), PageWidth, fit, "page");
    EXPECT_EQ(BodyLines(page, PageWidth).size(), 31u); // 1500 places: 30 lines and part of one
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("cut"), std::string::npos);
}

TEST(DataSetItems, UidsNameTheDataSetTheModuleAndTheRecord) {
    const std::string identity(32, 'a');
    std::string gotIdentity;
    Module module{};
    int64_t record = -1;
    ASSERT_TRUE(ReadItemUid(ItemUid(identity, Module::Reminders, 14), gotIdentity, module, record));
    EXPECT_EQ(gotIdentity, identity);
    EXPECT_EQ(module, Module::Reminders);
    EXPECT_EQ(record, 14);
    // Among the refused forms are a missing record number, a leading zero, an unknown module,
    // capitals in the identity, a trailing letter and too many digits.
    for (const char* other :
         {"", "0f3e8c2a9b7d@google.com", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-phone-",
          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-phone-01", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-fax-1",
          "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA-phone-1", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-phone-1x",
          "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-phone-1234567890123"})
        EXPECT_FALSE(ReadItemUid(other, gotIdentity, module, record)) << other;
}

TEST(DataSetItems, AReminderTitleIsItsDateAndItsDescription) {
    // Reading takes one-digit and two-digit dates and even a bare slash, and gives a title without
    // that form back whole. Writing pads both numbers to two digits.
    EXPECT_EQ(ReminderDescription("12/05 - Dentist"), "Dentist");
    EXPECT_EQ(ReminderDescription("7/4 - picnic"), "picnic");
    EXPECT_EQ(ReminderDescription("/ - "), "");
    EXPECT_EQ(ReminderDescription("Buy milk - soon"), "Buy milk - soon");
    EXPECT_EQ(ReminderTitle(7, 4, "picnic"), "07/04 - picnic");
}

} // namespace
