// The note lines of a phone entry made from a contact: what came from elsewhere in order of
// use and as wide as the screen shows it, our own lines as they were.
#include "model/Placing.h"

#include "Headless.h"
#include "datatool/DataTool.h"
#include "exchange/VCard.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneFixture.h"
#include "text/CodePage437.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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

// ---- Address books as other programs export them ----

namespace {

struct Laid {
    std::vector<std::string> Lines;  // the note lines in UTF-8, trailing empty ones left out
    std::vector<std::string> Report; // EntryOf's, each after "c: "
};

struct FixtureCase {
    const char* File;
    std::vector<std::string> Report; // the reading's
    std::vector<Laid> Entries;
};

void PrintTo(const FixtureCase& c, std::ostream* out) {
    *out << c.File;
}

class EntryLayoutFixtures : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(EntryLayoutFixtures, ReadAndLaidOut) {
    std::vector<std::string> report;
    const std::vector<ContactItem> contacts =
        ReadVCards(FixtureText(std::string("exchange/vcard/") + GetParam().File), report);
    EXPECT_EQ(report, GetParam().Report);
    ASSERT_EQ(contacts.size(), GetParam().Entries.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        std::vector<std::string> fitted;
        FitReport fit(fitted);
        const PhoneRecord entry = EntryOf(contacts[i], fit, "c");
        std::vector<std::string> lines;
        for (const auto& line : entry.NoteLines) lines.push_back(Cp437ToUtf8(TextOf(line)));
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        EXPECT_EQ(lines, GetParam().Entries[i].Lines) << contacts[i].Name;
        std::vector<std::string> expected;
        for (const std::string& line : GetParam().Entries[i].Report)
            expected.push_back("c: " + line);
        EXPECT_EQ(fitted, expected) << contacts[i].Name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Books, EntryLayoutFixtures,
    ::testing::Values(
        // Web mail: grouped labels, a folded NOTE, a base64 photo; phonetic names and a
        // labelled date it has no field for.
        FixtureCase{"webmail-3.0.vcf",
                    {"card 1 \"Maria Lindqvist\": PHOTO not kept",
                     "card 2 \"Kenji Watanabe\": X-PHONETIC-FIRST-NAME not kept",
                     "card 2 \"Kenji Watanabe\": X-PHONETIC-LAST-NAME not kept",
                     "card 2 \"Kenji Watanabe\": X-ABDATE not kept",
                     "card 2 \"Kenji Watanabe\": PHOTO not kept"},
                    {{{"EMAIL home: maria@example.se", "EMAIL Office: m.lindqvist@work.example",
                       "TEL Summer house: +46 8 765 43 21  Country: Sweden",
                       "Sister of Erik. Prefers text messages to calls, and e-mail",
                       "for anything longer than a line.",
                       "URL HomePage: https://maria.example.se/  BDAY: 1985-11-23"},
                      {"EMAIL home kept as note line 1", "EMAIL Office kept as note line 2",
                       "TEL Summer house kept as note line 3", "Country kept as note line 3",
                       "NOTE carried on over note lines 4-5", "URL HomePage kept as note line 6",
                       "BDAY kept as note line 6", "ORG not kept: no room on the note lines",
                       "CATEGORIES not kept: no room on the note lines"}},
                     {{}, {}}}},
        // A phone maker's book: TYPE=CELL,PREF takes the phone, its own X- properties named.
        FixtureCase{
            "phone-maker-book.vcf",
            {"card 1 \"Chidi Okafor\": X-ANDROID-CUSTOM not kept",
             "card 2 \"Plumber\": X-ACCOUNT-TYPE not kept",
             "card 3 \"Leila Haddad\": X-SIM-SLOT not kept"},
            {{{"TEL home: +234 1 555 0100  TEL work: +234 1 555 0102",
               "EMAIL home: chidi@example.ng  NICKNAME: Chi"},
              {"TEL home kept as note line 1", "TEL work kept as note line 1",
               "EMAIL home kept as note line 2", "NICKNAME kept as note line 2"}},
             {{}, {}},
             {{"TEL fax: +961 1 555 011  Country: Lebanon  ORG: Cedar Print", "TITLE: Manager"},
              {"TEL fax kept as note line 1", "Country kept as note line 1",
               "ORG kept as note line 1", "TITLE kept as note line 2"}}}},
        // An old phone's 2.1: quoted-printable in ISO-8859-1 and UTF-8, a soft line break.
        FixtureCase{"old-phone-qp-2.1.vcf",
                    {},
                    {{{"TEL home: +49 30 5550102  Country: Deutschland",
                       "Kennt den Weg zum Hafen, spricht Français und ein wenig", "Português.",
                       "Anrufen nach 18 Uhr."},
                      {"TEL home kept as note line 1", "Country kept as note line 1",
                       "NOTE carried on over note lines 2-4"}},
                     {{"EMAIL: bjorn@example.se"}, {"EMAIL kept as note line 1"}}}},
        // RFC 6350: EMAILs by PREF, the dates and the rest of 4.0; a group card and members.
        FixtureCase{"rfc6350-4.0.vcf",
                    {"card 2 \"Book club\": a group card (KIND:group)",
                     "card 2 \"Book club\": MEMBER not kept, 3 of them"},
                    {{{"EMAIL work: amara@work.example",
                       "EMAIL home: amara@home.example  EMAIL: amara@old.example",
                       "Country: United Kingdom  BDAY: --0415  ANNIVERSARY: 20120609",
                       "GENDER: F  LANG: en  LANG: ig"},
                      {"EMAIL work kept as note line 1", "EMAIL home kept as note line 2",
                       "EMAIL kept as note line 2", "Country kept as note line 3",
                       "BDAY kept as note line 3", "ANNIVERSARY kept as note line 3",
                       "GENDER kept as note line 4", "LANG kept as note line 4",
                       "LANG kept as note line 4"}},
                     {{"KIND: group"}, {"KIND kept as note line 1"}}}}),
    [](const auto& param) {
        std::string name;
        for (char c : std::string(param.param.File))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

} // namespace
