// A day's page that holds events from elsewhere, told apart into each event's lines and the
// page's own after the user changed it.
#include "model/PageShares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const Lines Yoga = {"7:00-8:00 Yoga (every week)", "Bring the mat"};
const Lines Concert = {"19:30-21:00 Concert", "Row F"};

struct SplitCase {
    const char* Name;
    Lines Page;               // the page as the user left it
    Lines Own;                // the page's own lines wanted
    std::vector<Lines> Parts; // each event's lines wanted
};

const SplitCase SplitCases[] = {
    {"Untouched", {Yoga[0], Yoga[1], "", Concert[0], Concert[1]}, {}, {Yoga, Concert}},
    {"OneLineOfAnEventChanged",
     {Yoga[0], "Bring the blue mat", "", Concert[0], Concert[1]},
     {},
     {{Yoga[0], "Bring the blue mat"}, Concert}},
    {"AnEventsFirstLineChanged",
     {Yoga[0], Yoga[1], "", "19:30-21:00 Concert at the hall", Concert[1]},
     {},
     {Yoga, {"19:30-21:00 Concert at the hall", Concert[1]}}},
    {"AnEventsLinesDeleted", {Yoga[0], Yoga[1]}, {}, {Yoga, {}}},
    {"ALineTypedUnderAnEvent",
     {Yoga[0], Yoga[1], "", Concert[0], Concert[1], "Meet Ann at the door"},
     {},
     {Yoga, {Concert[0], Concert[1], "Meet Ann at the door"}}},
    {"ALineTypedAfterABlankLine",
     {Yoga[0], Yoga[1], "", Concert[0], Concert[1], "", "Call the plumber"},
     {"Call the plumber"},
     {Yoga, Concert}},
    {"LinesTypedAtTheTop",
     {"Dentist 9:00", "", Yoga[0], Yoga[1], "", Concert[0], Concert[1]},
     {"Dentist 9:00"},
     {Yoga, Concert}},
    {"TheOwnLinesBeforeAnEditedEvent",
     {"Dentist 9:00", "", "7:00-8:00 Yoga at the park (every week)", Yoga[1]},
     {"Dentist 9:00"},
     {{"7:00-8:00 Yoga at the park (every week)", Yoga[1]}, {}}},
    {"AWholeNewLineInPlaceOfAnEventsIsTheEventsWhenUnderIt",
     {Yoga[0], "Something else entirely", "", Concert[0], Concert[1]},
     {},
     {{Yoga[0], "Something else entirely"}, Concert}},
    {"EverythingDeleted", {}, {}, {{}, {}}},
};

class SplitPageCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPageCases, GivesEachEventItsLines) {
    const SplitCase& c = GetParam();
    const PageParts parts = SplitPage(c.Page, {Yoga, Concert});
    EXPECT_EQ(parts.Own, c.Own);
    EXPECT_EQ(parts.Shares, c.Parts);
}

INSTANTIATE_TEST_SUITE_P(Pages, SplitPageCases, ::testing::ValuesIn(SplitCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// Joining the parts and telling them apart again gives the same parts, so a page written from
// its parts reads back as they were.
TEST(JoinPage, ReadsBackAsItsParts) {
    PageParts parts;
    parts.Own = {"Dentist 9:00", "bring the card"};
    parts.Shares = {Yoga, {}, Concert};
    const Lines page = JoinPage(parts);
    EXPECT_EQ(page, (Lines{"Dentist 9:00", "bring the card", "", Yoga[0], Yoga[1], "", Concert[0],
                           Concert[1]}));
    const PageParts again = SplitPage(page, {Yoga, {}, Concert});
    EXPECT_EQ(again.Own, parts.Own);
    EXPECT_EQ(again.Shares, parts.Shares);
}

} // namespace
