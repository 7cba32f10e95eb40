// The note lines of a phone entry made from a contact: what came from elsewhere in order of
// use and as wide as the screen shows it, our own lines as they were.
#include "model/Placing.h"

#include "Headless.h"
#include "datatool/DataTool.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t Shown = 61; // what the phone screen shows of a note line

KeptField Reach(std::string label, std::string value) {
    return {NoteKind::Reach, std::move(label), std::move(value)};
}
KeptField Address(std::string label, std::string value) {
    return {NoteKind::Address, std::move(label), std::move(value)};
}
KeptField Other(std::string label, std::string value) {
    return {NoteKind::Other, std::move(label), std::move(value)};
}

// Words of five letters and a blank, as many as make the length.
std::string Words(std::size_t length) {
    std::string text;
    while (text.size() < length) text += text.size() % 6 == 5 ? ' ' : 'a';
    return text;
}

struct LayoutCase {
    const char* Label;
    std::vector<KeptField> Kept;
    std::vector<std::string> Notes;
    bool FromElsewhere;
    std::vector<std::string> Lines;  // the note lines, trailing empty ones left out
    std::vector<std::string> Report; // each after "x: ", but a fit's line of "x NAME: ..."
};

class EntryLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(EntryLayout, LaysTheNoteLinesOut) {
    ContactItem contact;
    contact.Name = "Ann";
    contact.Kept = GetParam().Kept;
    contact.Notes = GetParam().Notes;
    if (GetParam().FromElsewhere) contact.Origin = "BEGIN:VCARD\r\nEND:VCARD\r\n";
    std::vector<std::string> report;
    FitReport fit(report);
    const PhoneRecord entry = EntryOf(contact, fit, "x");
    std::vector<std::string> lines;
    for (const auto& line : entry.NoteLines) lines.push_back(TextOf(line));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    EXPECT_EQ(lines, GetParam().Lines);
    std::vector<std::string> expected;
    for (const std::string& line : GetParam().Report)
        expected.push_back(line.rfind("x ", 0) == 0 ? line : "x: " + line);
    EXPECT_EQ(report, expected);
    if (GetParam().FromElsewhere) {
        for (const std::string& line : lines) EXPECT_LE(line.size(), Shown) << line;
    }
}

const std::string Long = Words(160);

INSTANTIATE_TEST_SUITE_P(
    Cases, EntryLayout,
    ::testing::Values(
        // Our own entries come back as they were, lines of 70 and the seventh joined.
        LayoutCase{"OwnLinesAsTheyWere",
                   {},
                   {std::string(70, 'a'), "2", "3", "4", "5", "6", "7"},
                   false,
                   {std::string(70, 'a'), "2", "3", "4", "5", "6 7"},
                   {"7 note lines joined into six"}},
        LayoutCase{"ShortNoteAsItIs", {}, {"one", "", "three"}, true, {"one", "", "three"}, {}},
        // A 160-character NOTE carries on over the free lines, broken at blanks.
        LayoutCase{"LongNoteCarriedOn",
                   {},
                   {Long},
                   true,
                   {Long.substr(0, 59), Long.substr(60, 59), Long.substr(120)},
                   {"NOTE carried on over note lines 1-3"}},
        // In order of use whatever the card's order; short fields share a line.
        LayoutCase{
            "OrderOfUse",
            {Other("BDAY", "1990-05-01"), Reach("EMAIL", "ann@example.com"), Other("ORG", "Acme"),
             Address("Country", "Peru"), Reach("TEL cell", "+1 555 0101")},
            {"Call after six"},
            true,
            {"EMAIL: ann@example.com  TEL cell: +1 555 0101  Country: Peru", "Call after six",
             "BDAY: 1990-05-01  ORG: Acme"},
            {"EMAIL kept as note line 1", "TEL cell kept as note line 1",
             "Country kept as note line 1", "BDAY kept as note line 3", "ORG kept as note line 3"}},
        // Six lines and no more: what finds no room is said, never said to be kept.
        LayoutCase{"NoRoom",
                   {Reach("EMAIL", Words(40)), Reach("EMAIL", Words(40)), Reach("EMAIL", Words(40)),
                    Reach("EMAIL", Words(40)), Reach("EMAIL", Words(40)), Reach("TEL", Words(40)),
                    Reach("TEL", "1"), Other("BDAY", "1990-05-01")},
                   {"a note"},
                   true,
                   {"EMAIL: " + Words(40), "EMAIL: " + Words(40), "EMAIL: " + Words(40),
                    "EMAIL: " + Words(40), "EMAIL: " + Words(40), "TEL: " + Words(40) + "  TEL: 1"},
                   {"EMAIL kept as note line 1", "EMAIL kept as note line 2",
                    "EMAIL kept as note line 3", "EMAIL kept as note line 4",
                    "EMAIL kept as note line 5", "TEL kept as note line 6",
                    "TEL kept as note line 6", "NOTE not kept: no room on the note lines",
                    "BDAY not kept: no room on the note lines"}},
        LayoutCase{"FieldCut",
                   {Other("URL", "http://" + std::string(80, 'u'))},
                   {},
                   true,
                   {("URL: http://" + std::string(80, 'u')).substr(0, Shown)},
                   {"URL kept as note line 1", "URL cut to 61 characters"}},
        LayoutCase{"NoteCut",
                   {Reach("EMAIL", "a@b")},
                   {Long, Long},
                   true,
                   {"EMAIL: a@b", Long.substr(0, 59), Long.substr(60, 59), Long.substr(120),
                    Long.substr(0, 59), Long.substr(60, 59)},
                   {"EMAIL kept as note line 1", "NOTE carried on over note lines 2-6",
                    "NOTE cut to " + std::to_string(59 + 59 + 40 + 59 + 59) + " characters"}},
        LayoutCase{
            "Characters",
            {Other("NICKNAME", "Zoë 🙂")},
            {},
            true,
            {"NICKNAME: Zo\x89 ?"},
            {"x NICKNAME: characters the PC character set lacks (🙂) took their nearest form",
             "NICKNAME kept as note line 1"}}),
    [](const auto& param) { return std::string(param.param.Label); });

} // namespace

// A card imported and shown: each of its note lines stands whole inside the note box, where
// lines of 70 ran over the frame.
TEST(EntryLayoutOnScreen, AFullNoteLineStaysInsideTheFrame) {
    TempDir dir;
    const std::string note = Words(6 * Shown);
    dir.Write("in.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nNOTE:" + note + "\r\nEND:VCARD\r\n");
    const DataRun import = RunData(dir, "import in.vcf", "", ".");
    ASSERT_EQ(import.ExitCode, 0) << import.Out << import.Err;
    const HeadlessRun run =
        RunHeadless(dir, phonefixture::OpenBook + "shot book.ppm\nkey Esc\nkey Esc\n");
    const std::string shot = dir.Read("book.ppm");
    ASSERT_FALSE(shot.empty()) << run.Output;
    const std::string record = dir.Read("HPHONE.dat");
    ASSERT_GE(record.size(), sizeof(PhoneRecord));
    PhoneRecord entry{};
    std::memcpy(&entry, record.data(), sizeof entry);
    constexpr int NoteX = 72, FirstNoteY = 195, NoteRowHeight = 13, BoxRight = 577, Cell = 8;
    for (int k = 0; k < 6; ++k) {
        const std::string line = TextOf(entry.NoteLines[k]);
        EXPECT_LE(line.size(), Shown) << k;
        const int y = FirstNoteY + NoteRowHeight * k;
        EXPECT_TRUE(phonefixture::ShowsText(shot, NoteX, y, line, Black)) << line;
        // Nothing drawn between the line's end and the box, and the box's side whole.
        for (int x = NoteX + Cell * static_cast<int>(line.size()); x < BoxRight; ++x)
            for (int row = 0; row < Cell; ++row)
                EXPECT_NE(PpmPixel(shot, x, y + row), Black) << "line " << k << " x " << x;
        for (int row = 0; row < Cell; ++row) EXPECT_EQ(PpmPixel(shot, BoxRight, y + row), Black);
    }
    // The widest line the screen shows still ends inside the box.
    EXPECT_LT(NoteX + Cell * static_cast<int>(Shown), BoxRight);
    EXPECT_EQ(TextOf(entry.NoteLines[0]).size(), 59u); // words of five break at a blank
}
