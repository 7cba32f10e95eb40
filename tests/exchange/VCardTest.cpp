/*
 * Checks the vCard code from four sides: WriteVCard's text octet by octet, ReadVCards and its
 * report, VCardReading fed in pieces, and PatchVCard's changes to a card written by another
 * program. Small builders make a ContactItem, a table of cases pairs it with text, and one test
 * body per table compares the two. What a card holds beyond the item's own fields is compared
 * through KeptOf, and what was left out through the report lines. A VCardReading hands each
 * contact to its callback and needs End() after the last piece, since the last line may still go
 * on until then. Two tests pass cards to a Python checker as a second reader and are skipped where
 * python3 has no vobject.
 */
#include "exchange/VCard.h"

#include "Headless.h"
#include "exchange/ContactChecks.h"
#include "exchange/Utf8Check.h"

#include "TestHelpers.h"
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Binary mode keeps CR LF, lone CR and odd bytes as they stand, which matters because line ends
// are part of what is tested. A path that can't be opened gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Names are relative to exchange/vcard/, so a test gives the bare file name.
std::string Fixture(const std::string& name) {
    return FixtureText("exchange/vcard/" + name);
}

// Each element of notes is one line of the note. Street, City, State, Zip and Uid keep their
// defaults; WithAddress and WithUid fill them, so a case names just what it is about.
ContactItem Contact(std::string name, std::string phone = "", std::vector<std::string> notes = {}) {
    ContactItem contact;
    contact.Name = std::move(name);
    contact.Phone = std::move(phone);
    contact.Notes = std::move(notes);
    return contact;
}

// Takes the item by value and gives it back, so calls nest: WithUid(WithAddress(Contact(...),
// ...), ...). It sets the four fields together, and a part the case doesn't want is passed as "".
ContactItem WithAddress(ContactItem contact, std::string street, std::string city,
                        std::string state, std::string zip) {
    contact.Street = std::move(street);
    contact.City = std::move(city);
    contact.State = std::move(state);
    contact.Zip = std::move(zip);
    return contact;
}

ContactItem WithUid(ContactItem contact, std::string uid) {
    contact.Uid = std::move(uid);
    return contact;
}

// The content lines of a written card, unfolded, without their CR LF.
std::vector<std::string> ContentLinesOf(const std::string& card) {
    // Works on the writer's output, where every line should end in CR LF. Text after the last CR
    // LF is dropped by the break below, so a line without its ending is not found by LineOf and
    // the comparison fails.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < card.size()) {
        const std::size_t end = card.find("\r\n", start);
        if (end == std::string::npos) break;
        // One leading blank marks a continuation and just that one is taken off: "NOTE:ab"
        // followed by "  c" gives "NOTE:ab c". A blank at the start of the very first line has
        // nothing to continue, so that line is kept as it is.
        const std::string line = card.substr(start, end - start);
        if (!line.empty() && line[0] == ' ' && !lines.empty())
            lines.back() += line.substr(1);
        else
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// The one content line of a written card that starts with prefix.
std::string LineOf(const std::string& card, const std::string& prefix) {
    // Gives the first match if there are several. The colon in a prefix counts: "N:" finds the N
    // line and passes over "NOTE:", while "TEL" also finds "TEL;VALUE=text:".
    for (const std::string& line : ContentLinesOf(card))
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    // The text names the prefix, so a failed comparison shows which property was not written.
    return "(no " + prefix + " line)";
}

// The caller's report is replaced, not added to, so one vector can serve several reads. Without a
// report the lines are dropped, which suits tests that look at the contacts alone.
std::vector<ContactItem> Read(const std::string& text, std::vector<std::string>* report = nullptr) {
    std::vector<std::string> lines;
    std::vector<ContactItem> contacts = ReadVCards(text, lines);
    if (report != nullptr) *report = lines;
    return contacts;
}

// The body goes straight before END:VCARD, so its last line must bring its own CR LF; without it
// END:VCARD would become part of that line's value and the card would not close.
std::string Card(const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

} // namespace

// ---- Writing ----

TEST(VCardWrite, WritesEveryFieldInOrderWithCrLf) {
    // The whole text is compared, so the order of the properties is fixed here as well as their
    // values. N is derived from the name: the last word, Smith, comes first as the family name.
    // The two note lines share one NOTE, joined by a written \n.
    ContactItem contact = WithUid(WithAddress(Contact("Ann Smith", "555-0101", {"Line one", "Two"}),
                                              "12 Elm St", "Springfield", "IL", "62701"),
                                  "urn:uuid:1234");
    EXPECT_EQ(WriteVCard(contact), "BEGIN:VCARD\r\n"
                                   "VERSION:4.0\r\n"
                                   "UID:urn:uuid:1234\r\n"
                                   "FN:Ann Smith\r\n"
                                   "N:Smith;Ann;;;\r\n"
                                   "TEL:555-0101\r\n"
                                   "ADR:;;12 Elm St;Springfield;IL;62701;\r\n"
                                   "NOTE:Line one\\nTwo\r\n"
                                   "END:VCARD\r\n");
}

// Expected leaves out the BEGIN, VERSION and END lines, which the test puts around it. The labels
// become test names, so in this and the other tables they must be unique and made of letters and
// digits.
struct OmitCase {
    const char* Label;
    ContactItem Contact;
    const char* Expected; // between VERSION and END
};

class VCardWriteOmits : public ::testing::TestWithParam<OmitCase> {};

// FN and N stand in every expected text, even for an empty name; TEL, ADR and NOTE appear just
// when they have something to say.
TEST_P(VCardWriteOmits, LeavesOutWhatHasNoText) {
    EXPECT_EQ(WriteVCard(GetParam().Contact), std::string("BEGIN:VCARD\r\nVERSION:4.0\r\n") +
                                                  GetParam().Expected + "END:VCARD\r\n");
}

// One filled address field is enough for a full ADR: a zip alone gives ";;;;;99999;", with the
// other parts empty so that the zip keeps its place. Three empty note lines give no NOTE, but an
// empty line between "a" and "b" stays, as \n\n. The phone "tel:5" gets VALUE=text, so that a
// reader keeps its "tel:" as part of the number; TelTextKeepsPrefix tests the reading side of
// this.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardWriteOmits,
    ::testing::Values(OmitCase{"NameOnly", Contact("Cher"), "FN:Cher\r\nN:Cher;;;;\r\n"},
                      OmitCase{"EmptyName", Contact(""), "FN:\r\nN:;;;;\r\n"},
                      OmitCase{"OnlyZip", WithAddress(Contact("Al Bo"), "", "", "", "99999"),
                               "FN:Al Bo\r\nN:Bo;Al;;;\r\nADR:;;;;;99999;\r\n"},
                      OmitCase{"EmptyNoteLines", Contact("Al Bo", "", {"", "", ""}),
                               "FN:Al Bo\r\nN:Bo;Al;;;\r\n"},
                      OmitCase{"MiddleEmptyNoteLine", Contact("Al Bo", "", {"a", "", "b"}),
                               "FN:Al Bo\r\nN:Bo;Al;;;\r\nNOTE:a\\n\\nb\r\n"},
                      OmitCase{"PhoneLikeAUri", Contact("Al Bo", "tel:5"),
                               "FN:Al Bo\r\nN:Bo;Al;;;\r\nTEL;VALUE=text:tel:5\r\n"}),
    [](const auto& param) { return std::string(param.param.Label); });

// Prefix picks the content line to look at, and Line is that whole line after unfolding. A case
// therefore doesn't depend on the other properties of the card.
struct EscapeCase {
    const char* Label;
    ContactItem Contact;
    const char* Prefix;
    const char* Line;
};

class VCardWriteEscapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(VCardWriteEscapes, EscapesBackslashCommaSemicolonAndNewline) {
    EXPECT_EQ(LineOf(WriteVCard(GetParam().Contact), GetParam().Prefix), GetParam().Line);
}

// The separators of N and ADR stay bare while the same signs inside a part are escaped: "O;Neil,
// Ann\Marie" is split at its comma first, then each half is escaped by itself. In a note a CR LF
// and a lone CR both count as one line break, so "a\r\nb\rc" has two of them, not three.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardWriteEscapes,
    ::testing::Values(
        EscapeCase{"NameComma", Contact("Smith, Ann"), "FN:", "FN:Smith\\, Ann"},
        EscapeCase{"NameSemicolonBackslash", Contact("A;B\\C"), "FN:", "FN:A\\;B\\\\C"},
        EscapeCase{"NComponents", Contact("O;Neil, Ann\\Marie"),
                   "N:", "N:O\\;Neil;Ann\\\\Marie;;;"},
        EscapeCase{"Phone", Contact("X", "555, ext; 2"), "TEL", "TEL:555\\, ext\\; 2"},
        EscapeCase{"AdrComponents",
                   WithAddress(Contact("X"), "1 Main St, Apt 4", "A;B", "S\\T", "Z,1"), "ADR",
                   "ADR:;;1 Main St\\, Apt 4;A\\;B;S\\\\T;Z\\,1;"},
        EscapeCase{"NoteNewlines", Contact("X", "", {"a\\b", "c,d;e", "", "f"}), "NOTE",
                   "NOTE:a\\\\b\\nc\\,d\\;e\\n\\nf"},
        EscapeCase{"NoteCarriageReturns", Contact("X", "", {"a\r\nb\rc"}), "NOTE",
                   "NOTE:a\\nb\\nc"},
        EscapeCase{"Uid", WithUid(Contact("X"), "a,b"), "UID", "UID:a\\,b"}),
    [](const auto& param) { return std::string(param.param.Label); });

struct NameCase {
    const char* Label;
    const char* Name;
    const char* N;
};

class VCardWriteN : public ::testing::TestWithParam<NameCase> {};

// With a comma in the name, what stands before the first one is the family name and the rest is
// the given name. Without a comma the last word is the family name. Blanks around both parts are
// dropped.
TEST_P(VCardWriteN, DerivesFamilyAndGivenNames) {
    EXPECT_EQ(LineOf(WriteVCard(Contact(GetParam().Name)), "N:"), GetParam().N);
}

// "Mary Ann  Smith" has two blanks before its last word and still gives "Mary Ann" without a blank
// at its end. A single word goes to the family part. In "Smith, Ann, Jr." the second comma belongs
// to the given part and is escaped there. A name of blanks alone gives an N with five empty parts.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardWriteN,
    ::testing::Values(NameCase{"TwoWords", "Ann Smith", "N:Smith;Ann;;;"},
                      NameCase{"ThreeWords", "Mary Ann  Smith", "N:Smith;Mary Ann;;;"},
                      NameCase{"OneWord", "Cher", "N:Cher;;;;"},
                      NameCase{"Comma", "Smith, Mary Ann", "N:Smith;Mary Ann;;;"},
                      NameCase{"CommaNoBlank", "Smith,Ann", "N:Smith;Ann;;;"},
                      NameCase{"TwoCommas", "Smith, Ann, Jr.", "N:Smith;Ann\\, Jr.;;;"},
                      NameCase{"Blanks", "  ", "N:;;;;"},
                      NameCase{"Accented", "Zoë Ångström", "N:Ångström;Zoë;;;"}),
    [](const auto& param) { return std::string(param.param.Label); });

TEST(VCardWrite, FoldsAtExactly75Octets) {
    // "NOTE:" and 70 letters make a line of 75 octets: not folded; one more letter is.
    const std::string fits = WriteVCard(Contact("X", "", {std::string(70, 'a')}));
    // The line ends on both sides and the END:VCARD after it pin the line down: a fold in the
    // wrong place or a letter too many would break the match.
    EXPECT_NE(fits.find("\r\nNOTE:" + std::string(70, 'a') + "\r\nEND:VCARD"), std::string::npos);
    // The 71st letter would be octet 76, so it moves alone to a continuation, after the blank that
    // marks it.
    const std::string folded = WriteVCard(Contact("X", "", {std::string(71, 'a')}));
    EXPECT_NE(folded.find("\r\nNOTE:" + std::string(70, 'a') + "\r\n a\r\nEND:VCARD"),
              std::string::npos);
    // A continuation holds the blank and 74 octets.
    const std::string twice = WriteVCard(Contact("X", "", {std::string(70 + 74 + 1, 'b')}));
    // Of the 145 letters 70 stand beside "NOTE:", 74 after the first continuation's blank, and the
    // last one needs a third line. Counting the blank among the 75 octets is what makes it 74 and
    // not 75.
    EXPECT_NE(twice.find("\r\nNOTE:" + std::string(70, 'b') + "\r\n " + std::string(74, 'b') +
                         "\r\n b\r\nEND:VCARD"),
              std::string::npos);
}

TEST(VCardWrite, NeverSplitsAUtf8Sequence) {
    // 69 letters and "é" (two octets) would end at octet 76: the fold goes before the é.
    const std::string two = WriteVCard(Contact("X", "", {std::string(69, 'a') + "é"}));
    // The first line stops at 74 octets, 5 for "NOTE:" and 69 letters: a line may be shorter than
    // the limit when the next character doesn't fit whole.
    EXPECT_NE(two.find("\r\nNOTE:" + std::string(69, 'a') + "\r\n é\r\n"), std::string::npos);
    // "═" is three octets: with 68 letters it ends at octet 76.
    const std::string three = WriteVCard(Contact("X", "", {std::string(68, 'a') + "═x"}));
    // Here it stops at 73 octets, and the "x" after the sign follows it to the continuation.
    EXPECT_NE(three.find("\r\nNOTE:" + std::string(68, 'a') + "\r\n ═x\r\n"), std::string::npos);
    // With 67 letters it ends at octet 75 exactly and stays.
    const std::string stays = WriteVCard(Contact("X", "", {std::string(67, 'a') + "═x"}));
    EXPECT_NE(stays.find("\r\nNOTE:" + std::string(67, 'a') + "═\r\n x\r\n"), std::string::npos);
}

TEST(VCardWrite, EveryLineEndsInCrLfAndHoldsAtMost75Octets) {
    std::string notes;
    // Written with its escapes, one repeat takes 13 octets: 3 for ═, 2 for é, 2 each for the
    // comma, the semicolon and the backslash, 1 each for the letter and the blank. As 74 is no
    // multiple of 13, the folds fall at changing places in the pattern, on sequences of both
    // lengths.
    for (int i = 0; i < 40; ++i) notes += "═é,a;\\ ";
    // The long name makes both FN and N fold and the long street makes ADR fold, so the limits are
    // checked on more than the note.
    const std::string card = WriteVCard(WithAddress(
        Contact(std::string(100, 'n'), "1", {notes, notes}), std::string(90, 's'), "c", "s", "z"));
    std::size_t start = 0;
    while (start < card.size()) {
        const std::size_t end = card.find("\r\n", start);
        // Checked before end is used: without a closing CR LF the position would be npos and the
        // substr and the step after it would mean nothing.
        ASSERT_NE(end, std::string::npos);
        const std::string line = card.substr(start, end - start);
        EXPECT_LE(line.size(), 75u) << line;
        // The search above stops at the first CR LF pair, so a lone CR or LF written into a line
        // would still be inside it and shows up here.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (!line.empty() && line[0] == ' ') {
            // A continuation has to carry something after its blank, and the next check reads
            // line[1].
            ASSERT_GT(line.size(), 1u);
            // A UTF-8 byte whose two top bits are 10 continues a character. One right after the
            // blank means that the fold cut the character in two.
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "split sequence";
        }
        start = end + 2;
    }
}

// ---- Reading ----

struct ReadCase {
    // Text is a whole input, not a card's body, because line ends, byte order marks and the
    // VERSION line are among the things that vary. Most cases still build it with Card.
    const char* Label;
    std::string Text;
    ContactItem Expected;
    // Left empty, it still is compared: such a case says that nothing is kept besides the item's
    // own fields.
    std::vector<std::string> Kept = {};
};

class VCardRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VCardRead, ReadsTheCard) {
    // The report is filled but not compared here; a case such as DroppedSilently looks at the
    // contact alone. VCardReadNotKept compares the report lines.
    std::vector<std::string> report;
    const std::vector<ContactItem> contacts = Read(GetParam().Text, &report);
    ASSERT_EQ(contacts.size(), 1u);
    ExpectSameContact(contacts[0], GetParam().Expected);
    EXPECT_EQ(KeptOf(contacts[0]), GetParam().Kept);
}

// FN gives the name, and N does when FN is absent or empty: "Smith;Ann;Marie,Jo;Dr.;Jr." becomes
// "Dr. Ann Marie Jo Smith Jr.". Phone takes the preferred TEL, else the first with a value, and
// the other numbers go to the kept lines; addresses follow the same rule. Unfolding takes off one
// blank or tab, so "NOTE:a " continued by "  b" reads "a  b". Bytes that are no UTF-8 are read as
// windows-1252 one by one, so a stray 0xE9 and a proper é in one line both come out as é.
INSTANTIATE_TEST_SUITE_P(
    Features, VCardRead,
    ::testing::Values(
        ReadCase{"LowerCaseNames", "begin:vcard\r\nversion:3.0\r\nfn:Ann\r\ntel:1\r\nend:vcard\r\n",
                 Contact("Ann", "1")},
        ReadCase{"Version21", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nEND:VCARD\r\n",
                 Contact("Ann")},
        ReadCase{"Version40", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nEND:VCARD\r\n",
                 Contact("Ann")},
        ReadCase{"LfLineEnds", "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nTEL:2\nEND:VCARD\n",
                 Contact("Ann", "2")},
        ReadCase{"LoneCrLineEnds", "BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rTEL:2\rEND:VCARD\r",
                 Contact("Ann", "2")},
        ReadCase{"NoFinalLineEnd", "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD", Contact("Ann")},
        ReadCase{"Bom",
                 "\xEF\xBB\xBF"
                 "BEGIN:VCARD\r\nFN:Ann\r\nEND:VCARD\r\n",
                 Contact("Ann")},
        ReadCase{"FoldedWithBlankAndTab", Card("FN:An\r\n n Sm\r\n\tith\r\nNOTE:a \r\n  b\r\n"),
                 Contact("Ann Smith", "", {"a  b"})},
        ReadCase{"FoldedParameters", Card("TEL;TYP\r\n E=cell:5\r\nFN:A\r\n"), Contact("A", "5")},
        ReadCase{
            "QuotedPrintableSoftBreaks",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nNOTE;ENCODING=QUOTED-PRINTABLE:one=0D=0A=\r\n"
            "two =\r\n three=3D3\r\nEND:VCARD\r\n",
            Contact("A", "", {"one", "two  three=3"})},
        ReadCase{"QuotedPrintableBare",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nN;QUOTED-PRINTABLE:Gar=C3=A7on;Fran=C3="
                 "A7ois\r\nEND:VCARD\r\n",
                 Contact("François Garçon")},
        ReadCase{"QuotedPrintableSoftBreakBeforeEnd",
                 "BEGIN:VCARD\r\nFN:A\r\nNOTE;ENCODING=QUOTED-PRINTABLE:x=\r\nEND:VCARD\r\n",
                 Contact("A", "", {"x"})},
        ReadCase{"CharsetLatin1",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1:Jos\xE9\r\nEND:VCARD\r\n",
                 Contact("José")},
        ReadCase{"CharsetWindows1252",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=windows-1252:\x93Z\xF6\x94 "
                 "\x80\r\nEND:VCARD\r\n",
                 Contact("“Zö” €")},
        ReadCase{"CharsetUtf8QuotedPrintable",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E2=95="
                 "90\r\nEND:VCARD\r\n",
                 Contact("═")},
        ReadCase{"StrayBytesReadAsWindows1252", Card("FN:Jos\xE9 \xC3\xA9\r\n"), Contact("José é")},
        ReadCase{"Base64Skipped",
                 Card("FN:A\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n BBBB\r\nTEL:1\r\n"),
                 Contact("A", "1")},
        ReadCase{"Base64Bare21",
                 "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nPHOTO;JPEG;BASE64:\r\n "
                 "AAAA\r\n\r\nTEL:1\r\nEND:VCARD\r\n",
                 Contact("A", "1")},
        ReadCase{"GroupPrefixes", Card("item1.FN:A\r\nitem1.TEL:3\r\nitem2.ADR:;;S;C;R;Z;\r\n"),
                 WithAddress(Contact("A", "3"), "S", "C", "R", "Z")},
        ReadCase{"QuotedParameterWithColonAndSemicolon",
                 Card("FN:A\r\nADR;LABEL=\"x: y; z\";TYPE=home:;;S;C;;;\r\n"),
                 WithAddress(Contact("A"), "S", "C", "", "")},
        ReadCase{"QuoteLeftOpen", Card("FN;X-A=\"b:Ann\r\nTEL:1\r\n"), Contact("Ann", "1")},
        ReadCase{"NoiseNamesIgnored",
                 Card("FN:A\r\nVERSION\xF8:4.0\r\nE MAIL:x\r\ng\xE9.TEL:1\r\n"), Contact("A")},
        ReadCase{"Unescaping", Card("FN:a\\\\b\\,c\\;d\r\nNOTE:x\\ny\\Nz\\tw\r\n"),
                 Contact("a\\b,c;d", "", {"x", "y", "z\\tw"})},
        ReadCase{"EscapedColonOfWebMail",
                 Card("FN:A\r\nURL:https\\://a.b/\r\n"),
                 Contact("A"),
                 {"other URL: https://a.b/"}},
        ReadCase{"UidKeptExactly", Card("UID:urn:uuid:ABC-1\r\nFN:A\r\n"),
                 WithUid(Contact("A"), "urn:uuid:ABC-1")},
        ReadCase{"NameFromN", Card("N:Smith;Ann;Marie,Jo;Dr.;Jr.\r\n"),
                 Contact("Dr. Ann Marie Jo Smith Jr.")},
        ReadCase{"NameFromShortN", Card("N:Smith;Ann\r\n"), Contact("Ann Smith")},
        ReadCase{"FnBeforeN", Card("N:Smith;Ann;;;\r\nFN:Annie S.\r\n"), Contact("Annie S.")},
        ReadCase{"EmptyFnFallsToN", Card("FN:\r\nN:Smith;Ann;;;\r\n"), Contact("Ann Smith")},
        ReadCase{"PrefType30",
                 Card("FN:A\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=CELL,PREF:2\r\n"),
                 Contact("A", "2"),
                 {"reach TEL home: 1"}},
        ReadCase{"PrefQuotedList",
                 Card("FN:A\r\nTEL;TYPE=home:1\r\nTEL;TYPE=\"cell,pref\":2\r\n"),
                 Contact("A", "2"),
                 {"reach TEL home: 1"}},
        ReadCase{"Pref40",
                 Card("FN:A\r\nTEL;PREF=2:1\r\nTEL;PREF=1;TYPE=work:2\r\n"),
                 Contact("A", "2"),
                 {"reach TEL: 1"}},
        ReadCase{"Pref21Bare",
                 Card("FN:A\r\nTEL;HOME:1\r\nTEL;CELL;PREF:2\r\nTEL;WORK:3\r\n"),
                 Contact("A", "2"),
                 {"reach TEL home: 1", "reach TEL work: 3"}},
        ReadCase{"FirstTelWithoutPref",
                 Card("FN:A\r\nTEL;TYPE=cell:+1 555 0101\r\nTEL;TYPE=home:2\r\n"),
                 Contact("A", "+1 555 0101"),
                 {"reach TEL home: 2"}},
        ReadCase{"TelUri", Card("FN:A\r\nTEL;VALUE=uri:tel:+1-555\r\n"), Contact("A", "+1-555")},
        ReadCase{"TelTextKeepsPrefix", Card("FN:A\r\nTEL;VALUE=text:tel:5\r\n"),
                 Contact("A", "tel:5")},
        ReadCase{"EmptyTelIgnored", Card("FN:A\r\nTEL:\r\nTEL:7\r\n"), Contact("A", "7")},
        ReadCase{"AdrBoxAndExtended",
                 Card("FN:A\r\nADR:PO Box 7;Suite 3;1 Main St;Town;ST;123;\r\n"),
                 WithAddress(Contact("A"), "PO Box 7, Suite 3, 1 Main St", "Town", "ST", "123")},
        ReadCase{"AdrCountry",
                 Card("FN:A\r\nADR:;;1 Main St;Town;;123;Norway\r\n"),
                 WithAddress(Contact("A"), "1 Main St", "Town", "", "123"),
                 {"address Country: Norway"}},
        ReadCase{"AdrPreferred",
                 Card("FN:A\r\nADR;TYPE=work:;;W;WC;;;\r\nADR;TYPE=home,pref:;;H;HC;HS;HZ;\r\n"),
                 WithAddress(Contact("A"), "H", "HC", "HS", "HZ"),
                 {"address ADR work: W, WC"}},
        ReadCase{"FurtherAdrInFull",
                 Card("FN:A\r\nADR:;;1 A St;X;;;\r\nADR;TYPE=home:;Flat 2;3 B St;Y;ST;99;Peru\r\n"),
                 WithAddress(Contact("A"), "1 A St", "X", "", ""),
                 {"address ADR home: Flat 2, 3 B St, Y, ST 99, Peru"}},
        ReadCase{"AdrStreetLines", Card("FN:A\r\nADR:;;1 Main St\\nBack house;T;;;\r\n"),
                 WithAddress(Contact("A"), "1 Main St, Back house", "T", "", "")},
        ReadCase{"SeveralNotes", Card("FN:A\r\nNOTE:one\\ntwo\r\nNOTE:three\r\n"),
                 Contact("A", "", {"one", "two", "three"})},
        ReadCase{"KeptApartFromTheNote",
                 Card("FN:A\r\nEMAIL:a@b.c\r\nORG:Acme;Sales\r\nTITLE:Boss\r\nURL:http://x.y/\r\n"
                      "BDAY:1970-01-02\r\nCATEGORIES:a,b\r\nNOTE:n\r\n"),
                 Contact("A", "", {"n"}),
                 {"reach EMAIL: a@b.c", "other ORG: Acme, Sales", "other TITLE: Boss",
                  "other URL: http://x.y/", "other BDAY: 1970-01-02", "other CATEGORIES: a, b"}},
        ReadCase{"DroppedSilently",
                 Card("FN:A\r\nPRODID:-//x//y\r\nREV:2020\r\nPHOTO:http://x/p.jpg\r\nX-FOO:bar\r\n"
                      "KIND:individual\r\n"),
                 Contact("A")},
        ReadCase{"AppleLabel",
                 Card("FN:A\r\nTEL:1\r\nitem1.TEL:2\r\nitem1.X-ABLabel:_$!<Other>!$_\r\n"),
                 Contact("A", "1"),
                 {"reach TEL Other: 2"}},
        ReadCase{"LabelDroppedWithAdr", Card("FN:A\r\nADR:;;S;;;;\r\nLABEL:S\r\n"),
                 WithAddress(Contact("A"), "S", "", "", "")},
        ReadCase{"NoNameButData", Card("TEL:5\r\n"), Contact("", "5")}),
    [](const auto& param) { return std::string(param.param.Label); });

// The first card has nothing that gets left out and adds no line, yet it counts: the line about
// X-JUNK names card 2. The home number, the e-mail and the country cause no lines either, because
// they are kept.
TEST(VCardReadReport, NamesTheCardAndEachStep) {
    std::vector<std::string> report;
    const auto contacts =
        Read(Card("FN:Skip\r\n") + Card("FN:Ann Smith\r\nTEL;TYPE=home:1\r\nTEL;TYPE=cell:2\r\n"
                                        "EMAIL:a@b\r\nADR:;;S;;;;Peru\r\nX-JUNK:1\r\n"),
             &report);
    ASSERT_EQ(contacts.size(), 2u);
    // What is kept is the model's to lay out and report; the reading names what it left out.
    EXPECT_EQ(report, (std::vector<std::string>{"card 2 \"Ann Smith\": X-JUNK not kept"}));
}

struct NotKeptCase {
    const char* Label;
    std::string Body; // after FN:Ann
    // Without the 'card 1 "Ann": ' that the test puts before each. The order counts, since the
    // whole report is compared.
    std::vector<std::string> Report;
    std::vector<std::string> Kept = {};
};

class VCardReadNotKept : public ::testing::TestWithParam<NotKeptCase> {};

// Every property with the user's data that no entry keeps is named, once per name.
TEST_P(VCardReadNotKept, NamesWhatIsNotKept) {
    std::vector<std::string> report;
    // Every case starts with the same FN, which fixes the name in the report lines and keeps the
    // card from being skipped as empty.
    const auto contacts = Read(Card("FN:Ann\r\n" + GetParam().Body), &report);
    ASSERT_EQ(contacts.size(), 1u);
    std::vector<std::string> expected;
    for (const std::string& line : GetParam().Report) expected.push_back("card 1 \"Ann\": " + line);
    EXPECT_EQ(report, expected);
    EXPECT_EQ(KeptOf(contacts[0]), GetParam().Kept);
}

// Properties of one name share a line: three MEMBERs give "MEMBER not kept, 3 of them". A value
// decides too: X-EMPTY has none and is passed over in silence, and KIND:individual says nothing
// while KIND:group is both kept and reported. A group prefix joins a property to its X-ABLabel, so
// item1's URL is labelled HomePage, without the signs around the word. PREF=1 on an EMAIL doesn't
// move it or add to its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardReadNotKept,
    ::testing::Values(
        NotKeptCase{
            "PhotoBase64", "PHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n BBBB\r\n", {"PHOTO not kept"}},
        NotKeptCase{"PhotoUri", "PHOTO:http://x/p.jpg\r\n", {"PHOTO not kept"}},
        NotKeptCase{"LogoSoundKey",
                    "LOGO:http://x/l\r\nSOUND:http://x/s\r\nKEY:http://x/k\r\n",
                    {"LOGO not kept", "SOUND not kept", "KEY not kept"}},
        NotKeptCase{"PhoneticNames",
                    "X-PHONETIC-FIRST-NAME:an\r\nX-PHONETIC-LAST-NAME:su mi su\r\n",
                    {"X-PHONETIC-FIRST-NAME not kept", "X-PHONETIC-LAST-NAME not kept"}},
        NotKeptCase{"GroupAndMembers",
                    "KIND:group\r\nMEMBER:urn:uuid:1\r\nMEMBER:urn:uuid:2\r\nMEMBER:urn:uuid:3\r\n",
                    {"a group card (KIND:group)", "MEMBER not kept, 3 of them"},
                    {"other KIND: group"}},
        NotKeptCase{"BinaryOfAnyName",
                    "X-MS-CARDPICTURE;ENCODING=BASE64:AAAA\r\n",
                    {"X-MS-CARDPICTURE not kept"}},
        NotKeptCase{"XPropertyWithData",
                    "X-ANNIVERSARY:2001-02-03\r\nX-EMPTY:\r\n",
                    {"X-ANNIVERSARY not kept"}},
        NotKeptCase{"BookkeepingSilent",
                    "PRODID:-//x//y\r\nREV:2020\r\nKIND:individual\r\nX-ABUID:1\r\n"
                    "X-ABShowAs:COMPANY\r\nCLASS:PUBLIC\r\nX-PAPERLANTERN-TITLE:t\r\n",
                    {}},
        NotKeptCase{"GroupLabelJoined",
                    "item1.URL:http://a.b/\r\nitem1.X-ABLabel:_$!<HomePage>!$_\r\n"
                    "item2.IMPP;X-SERVICE-TYPE=Jabber:xmpp:ann@a.b\r\nitem2.X-ABLabel:chat\r\n",
                    {},
                    {"other URL HomePage: http://a.b/", "reach IMPP chat: xmpp:ann@a.b"}},
        NotKeptCase{"Version40Fields",
                    "EMAIL;TYPE=work;PREF=1:a@w\r\nEMAIL;TYPE=home:a@h\r\nBDAY:19900501\r\n"
                    "ANNIVERSARY:20100612\r\nGENDER:F;\r\nLANG;PREF=1:fr\r\n",
                    {},
                    {"reach EMAIL work: a@w", "reach EMAIL home: a@h", "other BDAY: 19900501",
                     "other ANNIVERSARY: 20100612", "other GENDER: F", "other LANG: fr"}}),
    [](const auto& param) { return std::string(param.param.Label); });

// Origin is compared octet by octet, so line ends, folds and noise lines are written out as the
// input has them.
struct OriginCase {
    const char* Label;
    std::string Text;
    std::string Origin; // of the first card
};

class VCardReadOrigin : public ::testing::TestWithParam<OriginCase> {};

// The card as it came, whole: what goes back to the other side starts from it.
TEST_P(VCardReadOrigin, KeepsTheCardsTextAsItCame) {
    std::vector<std::string> report;
    const auto contacts = Read(GetParam().Text, &report);
    // An assertion, since contacts[0] is read next.
    ASSERT_FALSE(contacts.empty());
    EXPECT_EQ(contacts[0].Origin, GetParam().Origin);
    // In pieces of any size the text is the same.
    for (std::size_t size : {1u, 2u, 5u}) {
        // The second reading goes through VCardReading, which gives its contacts to a callback.
        // With a size of 1 each CR LF, fold and byte order mark of the text is cut apart. The
        // report is filled further by these readings and is not looked at.
        std::vector<ContactItem> pieces;
        VCardReading reading(report, [&](ContactItem& c, std::size_t) { pieces.push_back(c); });
        for (std::size_t at = 0; at < GetParam().Text.size(); at += size)
            reading.Read(std::string_view(GetParam().Text).substr(at, size));
        // Needed for a text such as BomLeftOut, which has no line end after END:VCARD: until End()
        // that line could still go on, and its card would not have been handed over.
        reading.End();
        ASSERT_FALSE(pieces.empty());
        EXPECT_EQ(pieces[0].Origin, GetParam().Origin) << size;
    }
}

// Text before BEGIN:VCARD and the card after it stay out, while an empty line or ";;noise" inside
// the card stays in. The byte order mark is not part of the card. Where the input ends without a
// line end, none is added. Folds and soft breaks are kept as they came, not joined as in the
// values read.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardReadOrigin,
    ::testing::Values(
        OriginCase{"CrLfFolded",
                   "junk\r\nBEGIN:VCARD\r\nFN:A\r\nNOTE:a\r\n  b\r\nEND:VCARD\r\nBEGIN:VCARD\r\n"
                   "FN:B\r\nEND:VCARD\r\n",
                   "BEGIN:VCARD\r\nFN:A\r\nNOTE:a\r\n  b\r\nEND:VCARD\r\n"},
        OriginCase{"LfAndNoiseLines", "BEGIN:VCARD\nFN:A\n;;noise\n\nTEL:1\nEND:VCARD\n",
                   "BEGIN:VCARD\nFN:A\n;;noise\n\nTEL:1\nEND:VCARD\n"},
        OriginCase{"LoneCr", "BEGIN:VCARD\rFN:A\rEND:VCARD\r", "BEGIN:VCARD\rFN:A\rEND:VCARD\r"},
        OriginCase{"BomLeftOut",
                   "\xEF\xBB\xBF"
                   "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD",
                   "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD"},
        OriginCase{
            "QuotedPrintableSoftBreaks",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nFN:A\r\n"
            "END:VCARD\r\n",
            "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:a=\r\nb\r\nFN:A\r\n"
            "END:VCARD\r\n"}),
    [](const auto& param) { return std::string(param.param.Label); });

TEST(VCardReadReport, EmptyCardIsSkippedAndReported) {
    std::vector<std::string> report;
    // A UID and a PRODID are not enough to keep a card, and a NOTE without a value counts as
    // nothing. The second card shows that the reading goes on after a skipped one.
    const auto contacts = Read(Card("UID:1\r\nPRODID:x\r\nNOTE:\r\n") + Card("FN:B\r\n"), &report);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].Name, "B");
    EXPECT_EQ(report,
              (std::vector<std::string>{"card 1: no name and nothing else to keep, skipped"}));
}

TEST(VCardReadReport, CardWithoutNameIsKeptAndReported) {
    std::vector<std::string> report;
    const auto contacts = Read(Card("EMAIL:x@y\r\n"), &report);
    ASSERT_EQ(contacts.size(), 1u);
    // The e-mail alone is enough to keep the card. It goes to the kept lines and not into the
    // note, which holds just the NOTE text.
    EXPECT_TRUE(contacts[0].Notes.empty());
    EXPECT_EQ(KeptOf(contacts[0]), (std::vector<std::string>{"reach EMAIL: x@y"}));
    EXPECT_EQ(report, (std::vector<std::string>{"card 1: no name"}));
}

// A BEGIN:VCARD inside an open card closes that card and opens the next, so Ann's fields don't run
// into Bob's. The end of the text closes the last card in the same way. The backslash at the very
// end has nothing to escape and stays in the note as it is.
TEST(VCardReadReport, CutOffCardIsReadAsFarAsItGoes) {
    std::vector<std::string> report;
    const auto contacts =
        Read("BEGIN:VCARD\r\nFN:Ann\r\nTEL:1\r\nBEGIN:VCARD\r\nFN:Bob\r\nNOTE:x\\", &report);
    ASSERT_EQ(contacts.size(), 2u);
    ExpectSameContact(contacts[0], Contact("Ann", "1"));
    ExpectSameContact(contacts[1], Contact("Bob", "", {"x\\"}));
    EXPECT_EQ(report, (std::vector<std::string>{
                          "card 1 \"Ann\": cut off by the next BEGIN:VCARD, read as far as it goes",
                          "card 2 \"Bob\": cut off by the end of the text, read as far as it goes",
                      }));
}

TEST(VCardReadReport, TextWithoutCardsSaysSo) {
    std::vector<std::string> report;
    EXPECT_TRUE(Read("FN:Ann\r\nEND:VCARD\r\n", &report).empty());
    EXPECT_EQ(report, (std::vector<std::string>{"no BEGIN:VCARD in the text, no card read"}));
    report.clear();
    // An empty text gives no contacts and no line, unlike a text that has lines but no card.
    EXPECT_TRUE(Read("", &report).empty());
    EXPECT_TRUE(report.empty());
}

TEST(VCardReadReport, UnknownCharsetIsReported) {
    std::vector<std::string> report;
    // The byte 0xE1 is á in windows-1252, which is the charset used when the named one isn't
    // known. The reader keeps the name it got that way and says in the report how it was read.
    const auto contacts = Read(Card("FN;CHARSET=KOI8-R:\xE1\r\n"), &report);
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].Name, "á");
    EXPECT_EQ(report, (std::vector<std::string>{
                          "card 1 \"á\": FN in CHARSET=KOI8-R read as windows-1252"}));
}

TEST(VCardReadText, FilesJoinedWithTheirBomsReadWhole) {
    const std::string bom = "\xEF\xBB\xBF";
    // The second mark stands in the middle of the text, right before a BEGIN:VCARD. If it were
    // taken as part of that line, the line would not open a card and B would be lost.
    const auto contacts = Read(bom + Card("FN:A\r\n") + bom + Card("FN:B\r\n"));
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[1].Name, "B");
}

TEST(VCardReadText, LinesOutsideCardsAreIgnored) {
    // FN:X and TEL:9 look like properties of a card but stand before the first and between the
    // two. Neither may reach a neighbour: A keeps its name and has no phone.
    const auto contacts =
        Read("junk\r\nFN:X\r\n" + Card("FN:A\r\n") + "TEL:9\r\n" + Card("FN:B\r\n"));
    ASSERT_EQ(contacts.size(), 2u);
    ExpectSameContact(contacts[0], Contact("A"));
    ExpectSameContact(contacts[1], Contact("B"));
}

// Many megabytes in one pass: a note of 4 MB folded every 75 octets, and 20,000 cards.
TEST(VCardReadText, LargeInputsAreReadWhole) {
    std::string folded = "BEGIN:VCARD\r\nFN:Big\r\nNOTE:";
    // 4,194,304 / 74 is 56,679 pieces. Each adds 73 letters, a line end and the blank of the next
    // continuation, and the blank and the letters together make 74 octets a line.
    const std::size_t pieces = 4 * 1024 * 1024 / 74;
    for (std::size_t i = 0; i < pieces; ++i) folded += std::string(73, 'a') + "\r\n ";
    folded += "z\r\nEND:VCARD\r\n";
    const auto big = Read(folded);
    ASSERT_EQ(big.size(), 1u);
    ASSERT_EQ(big[0].Notes.size(), 1u);
    // Every fold must vanish without taking or leaving a sign: 56,679 * 73 letters and the closing
    // "z" make 4,137,568.
    EXPECT_EQ(big[0].Notes[0].size(), pieces * 73 + 1);

    std::string many;
    for (int i = 0; i < 20000; ++i) many += Card("FN:P" + std::to_string(i) + "\r\nTEL:1\r\n");
    // The last name, P19999, together with the count shows that no card was dropped or joined with
    // its neighbour on the way.
    const auto cards = Read(many);
    ASSERT_EQ(cards.size(), 20000u);
    EXPECT_EQ(cards.back().Name, "P19999");
}

TEST(VCardReadText, EveryTextComesOutAsUtf8) {
    std::string bytes;
    // All byte values but 0, with CR and LF turned into "x", since either would end the line and
    // leave the rest outside the property. The text has backslashes, semicolons and bytes that are
    // no UTF-8.
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b == '\r' || b == '\n' ? 'x' : b);
    // No charset, two known ones and an unknown one. The bytes are not valid UTF-8, so even with
    // CHARSET=UTF-8 they can't be passed on as they are.
    for (const char* charset : {"", ";CHARSET=UTF-8", ";CHARSET=ISO-8859-1", ";CHARSET=X-ODD"}) {
        const auto contacts = Read(Card(std::string("FN") + charset + ":" + bytes + "\r\nNOTE" +
                                        charset + ":" + bytes + "\r\n"));
        ASSERT_EQ(contacts.size(), 1u);
        EXPECT_TRUE(IsUtf8(contacts[0].Name)) << charset;
        for (const std::string& line : contacts[0].Notes) EXPECT_TRUE(IsUtf8(line)) << charset;
    }
}

// Damaged and odd inputs end without a crash and keep what can be read.
TEST(VCardReadText, DamagedInputsEndCleanly) {
    // Among them are cards without an end, properties without a name, quotes left open, soft
    // breaks with nothing after them and a PREF too large for a 32-bit number. The last input is
    // built with a length because a plain literal would stop at the NUL inside it.
    const std::vector<std::string> inputs = {
        "BEGIN:VCARD",
        "BEGIN:VCARD\r\n",
        "END:VCARD\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\n:\r\n;;;\r\n\"\r\nFN;\"a:b\r\nEND:VCARD\r\n",
        "BEGIN:VCARD\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=\r\n=\r\n=\r\n=",
        "BEGIN:VCARD\r\nNOTE;QUOTED-PRINTABLE:=4",
        "BEGIN:VCARD\r\nN:;;;;;;;;;;;;\r\nADR:\\\r\nTEL;PREF=99999999999:1\r\nEND:VCARD",
        " \r\n\t\r\n BEGIN:VCARD",
        std::string("BEGIN:VCARD\r\nFN:\0\xFF\xFE\r\nEND:VCARD\r\n", 29),
    };
    for (const std::string& input : inputs) {
        std::vector<std::string> report;
        // How many contacts come out is left open here. What counts is that the reading ends and
        // that each name and note line is valid UTF-8.
        for (const ContactItem& contact : ReadVCards(input, report)) {
            EXPECT_TRUE(IsUtf8(contact.Name));
            for (const std::string& line : contact.Notes) EXPECT_TRUE(IsUtf8(line));
        }
    }
    // An escape cut short after one digit can't be decoded, so "=4" stays as text.
    const auto qp = Read("BEGIN:VCARD\r\nFN:A\r\nNOTE;QUOTED-PRINTABLE:=4\r\nEND:VCARD\r\n");
    ASSERT_EQ(qp.size(), 1u);
    EXPECT_EQ(qp[0].Notes, (std::vector<std::string>{"=4"}));
}

// ---- Round trip ----

class VCardRoundTrip : public ::testing::TestWithParam<ContactItem> {};

// An empty report is part of the promise: the writer produces nothing that the reader would have
// to leave out, guess at or call cut off.
TEST_P(VCardRoundTrip, WrittenCardReadsBackTheSameItem) {
    std::vector<std::string> report;
    const std::vector<ContactItem> contacts = ReadVCards(WriteVCard(GetParam()), report);
    ASSERT_EQ(contacts.size(), 1u);
    ExpectSameContact(contacts[0], GetParam());
    // The message is evaluated just when the check fails, and then the report has a first line to
    // show.
    EXPECT_TRUE(report.empty()) << report.front();
}

// Each item has something that a missed escape, fold or trim would change. "\\n literally" is a
// backslash and an n, which must not come back as a line break. Notes with an empty first line or
// gaps must keep their number of lines, and blanks at the ends of a name, phone or note must
// survive. A phone starting with "tel:" comes back whole because it is written with VALUE=text.
const ContactItem RoundTripItems[] = {
    Contact("Ann Smith", "555-0101"),
    WithUid(WithAddress(Contact("Smith, Ann", "(555) 010-1000, ext. 12; ask", {"one", "two"}),
                        "1 Main St, Apt 4", "Springfield; IL", "I\\L", "62701"),
            "urn:uuid:5e1f2a3b-1234"),
    Contact("Back\\slash; semi, comma", "", {"C:\\dir\\n", "a;b,c", "\\n literally"}),
    Contact("Box", "", {"╔═══╗", "║ x ║", "╚═══╝", "", "", "end"}),
    WithAddress(Contact("Zoë Ångström", "", {"Crème brûlée", "", "Ørsted"}), "Große Straße 5",
                "Köln", "NRW", "50667"),
    Contact(std::string(120, 'N'), std::string(80, '5'),
            {std::string(500, 'x'),
             std::string(40, 'y') + std::string(30, 'e') + "é═é═é═" + std::string(100, 'z')}),
    Contact("Notes with gaps", "", {"", "second", "", "", "fifth"}),
    Contact(" Leading and trailing ", " 1 ", {" indented", "trailing "}),
    WithUid(Contact("Uid: odd", ""), "a,b;c\\d"),
    Contact("Phone like a uri", "tel:+1555"),
    WithAddress(Contact("Zip only"), "", "", "", "99999"),
    Contact("Cher"),
};

INSTANTIATE_TEST_SUITE_P(Items, VCardRoundTrip, ::testing::ValuesIn(RoundTripItems));

// ---- Fixtures ----

TEST(VCardFixtures, GoogleContactsExport) {
    // One number becomes Phone and the others are kept with their labels, and so is the country,
    // which has no field in the item. The report has a single line, for the photo; everything that
    // was kept is silent.
    std::vector<std::string> report;
    const auto contacts = Read(Fixture("google-contacts.vcf"), &report);
    ASSERT_EQ(contacts.size(), 2u);
    ExpectSameContact(
        contacts[0],
        WithAddress(Contact("Ann Smith", "+1 555 0101",
                            {"Met at the spring fair. Likes gardening and old maps; call after "
                             "six on weekday evenings, please."}),
                    "12 Elm Street", "Springfield", "IL", "62701"));
    EXPECT_EQ(KeptOf(contacts[0]),
              (std::vector<std::string>{
                  "reach EMAIL home: ann@example.com", "reach TEL home: +1 555 0102",
                  "reach TEL work: +1 555 0103", "address Country: USA", "other ORG: Acme Corp.",
                  "other CATEGORIES: myContacts, Friends"}));
    ExpectSameContact(contacts[1], Contact("Bob Jones", "555-0200"));
    EXPECT_EQ(KeptOf(contacts[1]), (std::vector<std::string>{"reach TEL Boat: 555-0201"}));
    EXPECT_EQ(report, (std::vector<std::string>{"card 2 \"Bob Jones\": PHOTO not kept"}));
}

TEST(VCardFixtures, AppleContactsCard) {
    std::vector<std::string> report;
    const auto contacts = Read(Fixture("apple-contacts.vcf"), &report);
    ASSERT_EQ(contacts.size(), 1u);
    ExpectSameContact(contacts[0],
                      WithUid(WithAddress(Contact("Dr. Jürgen Müller", "+49 170 7654321",
                                                  {"Prefers email, not calls.", "Assistant: Eva"}),
                                          "Hauptstraße 5, Hinterhaus", "Berlin", "", "10115"),
                              "5E1F2A3B-1234-4C5D-9E8F-ABCDEF012345:ABPerson"));
    // Parts of one ORG are joined with ", ", so a comma inside the company's name looks like the
    // one before the department. The second address can't share the item's four fields and is kept
    // on one line, with its country at the end. The first address leaves just its country here.
    EXPECT_EQ(KeptOf(contacts[0]),
              (std::vector<std::string>{
                  "other ORG: Müller, Schmidt & Partner, Sales",
                  "other TITLE: Head of Sales; Europe", "reach EMAIL work: j.mueller@example.de",
                  "reach TEL work: +49 30 1234567", "address Country: Germany",
                  "address ADR work: Friedrichstr. 10, Berlin, 10117, Germany",
                  "other BDAY: 1970-04-12"}));
    EXPECT_EQ(report, (std::vector<std::string>{"card 1 \"Dr. Jürgen Müller\": PHOTO not kept"}));
}

TEST(VCardFixtures, OutlookQuotedPrintableWindows1252) {
    std::vector<std::string> report;
    const auto contacts = Read(Fixture("outlook-2.1.vcf"), &report);
    ASSERT_EQ(contacts.size(), 1u);
    ExpectSameContact(
        contacts[0],
        WithAddress(Contact("Hélène Dupré", "(555) 010-3001",
                            {"Rendez-vous prévu à 10h, € 50 par personne.", "Deuxième ligne; fin"}),
                    "12 Rue de la Paix, Bâtiment C", "Paris", "", "75002"));
    EXPECT_EQ(
        KeptOf(contacts[0]),
        (std::vector<std::string>{"other ORG: Société Générale", "reach TEL work: (555) 010-3000",
                                  "address Country: France", "reach EMAIL: helene@example.fr"}));
    // Nothing may be left out and no charset guessed at: the accents and the euro sign arrive as
    // UTF-8 without a line in the report.
    EXPECT_TRUE(report.empty()) << report.front();
}

TEST(VCardFixtures, OldPhoneCardsWithLfLineEnds) {
    std::vector<std::string> report;
    const auto contacts = Read(Fixture("old-phone-2.1.vcf"), &report);
    // Four contacts come from five cards: the fourth is skipped, so contacts[3] is the one that
    // the report calls card 5. Report lines count cards, not contacts.
    ASSERT_EQ(contacts.size(), 4u);
    ExpectSameContact(contacts[0], Contact("Sam Taylor", "07700900001"));
    EXPECT_EQ(KeptOf(contacts[0]), (std::vector<std::string>{"reach TEL home: 01632960002"}));
    ExpectSameContact(contacts[1], Contact("Mum", "07700900003"));
    ExpectSameContact(contacts[2], Contact("François Garçon", "+441632960004"));
    ExpectSameContact(contacts[3], Contact("Pizza", "01632960005"));
    EXPECT_EQ(report,
              (std::vector<std::string>{
                  "card 4: no name and nothing else to keep, skipped",
                  "card 5 \"Pizza\": cut off by the end of the text, read as far as it goes",
              }));
}

TEST(VCardFixtures, Version40WithBom) {
    std::vector<std::string> report;
    const auto contacts = Read(Fixture("bom-4.0.vcf"), &report);
    // One contact shows that the byte order mark didn't hide the BEGIN:VCARD after it.
    ASSERT_EQ(contacts.size(), 1u);
    ExpectSameContact(contacts[0],
                      WithUid(WithAddress(Contact("Zoë O'Brien", "+1-555-555-1234"),
                                          "Suite 3, 100 Waters Edge", "Baytown", "LA", "30314"),
                              "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"));
    EXPECT_EQ(KeptOf(contacts[0]), (std::vector<std::string>{"reach TEL home: +1-555-555-5555",
                                                             "reach EMAIL: zoe@example.com"}));
}

TEST(VCardFixtures, FuzzSeedsReadCleanly) {
    const std::filesystem::path corpus =
        std::filesystem::path(SOURCE_DIR) / "tests/fuzz/corpus/VCard";
    // Counted because a loop over an empty directory would pass without reading anything; the
    // check after the loop makes that a failure.
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::vector<std::string> report;
        for (const ContactItem& contact : ReadVCards(ReadBytes(entry.path().string()), report))
            EXPECT_TRUE(IsUtf8(contact.Name)) << entry.path();
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

// ---- The writer against another reader ----

namespace {

// A JSON string as Python's json.dumps(ensure_ascii=True) writes it.
std::string Json(const std::string& utf8) {
    std::string out = "\"";
    char buffer[16];
    const auto escape = [&](unsigned point) {
        std::snprintf(buffer, sizeof buffer, "\\u%04x", point);
        out += buffer;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned point = c;
        std::size_t length = 1;
        if (c >= 0xF0)
            point = c & 0x07, length = 4;
        else if (c >= 0xE0)
            point = c & 0x0F, length = 3;
        else if (c >= 0xC0)
            point = c & 0x1F, length = 2;
        // The second condition stops at the end of the text, so a sequence cut off there is not
        // read past it.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        if (point == '"')
            out += "\\\"";
        else if (point == '\\')
            out += "\\\\";
        else if (point == '\n')
            out += "\\n";
        else if (point == '\r')
            out += "\\r";
        else if (point == '\t')
            out += "\\t";
        else if (point < 0x20)
            escape(point);
        else if (point < 0x80)
            out += static_cast<char>(point);
        else if (point < 0x10000)
            escape(point);
        else {
            escape(0xD800 + ((point - 0x10000) >> 10));
            escape(0xDC00 + ((point - 0x10000) & 0x3FF));
        }
    }
    return out + "\"";
}

// Family and Given are spelled out by hand and not derived from the name, so the writer's split of
// the name is checked against something other than itself.
struct CheckerCase {
    ContactItem Contact;
    const char* Family;
    const char* Given;
};

// What tests/exchange/check_vcard.py prints for the card of this contact.
std::string CheckerLine(const CheckerCase& c) {
    // The result is compared as a string, so the keys, their order and the blanks must match the
    // checker's line exactly. The keys stand in alphabetical order, inside ADR and N as well.
    const ContactItem& contact = c.Contact;
    std::string adr = "[]";
    // Follows the writer's rule for leaving a property out: one filled address part gives a whole
    // ADR with the other parts empty, and none gives an empty list.
    if (!contact.Street.empty() || !contact.City.empty() || !contact.State.empty() ||
        !contact.Zip.empty())
        adr = "[{\"box\": \"\", \"city\": " + Json(contact.City) +
              ", \"code\": " + Json(contact.Zip) +
              ", \"country\": \"\", \"extended\": \"\", \"region\": " + Json(contact.State) +
              ", \"street\": " + Json(contact.Street) + "}]";
    std::string notes;
    // Tells whether a line of the note has text. The joined string can't tell: two empty lines
    // join to "\n", which is not empty, though the writer leaves such a NOTE out.
    bool noteText = false;
    for (std::size_t i = 0; i < contact.Notes.size(); ++i) {
        notes += (i > 0 ? "\n" : "") + contact.Notes[i];
        noteText = noteText || !contact.Notes[i].empty();
    }
    // FN and N are there for every contact. A NOTE or TEL that wasn't written is an empty list,
    // and a UID that wasn't written is null.
    return "{\"ADR\": " + adr + ", \"FN\": " + Json(contact.Name) +
           ", \"N\": {\"additional\": \"\", \"family\": " + Json(c.Family) +
           ", \"given\": " + Json(c.Given) + ", \"prefix\": \"\", \"suffix\": \"\"}, \"NOTE\": " +
           (noteText ? "[" + Json(notes) + "]" : "[]") +
           ", \"TEL\": " + (contact.Phone.empty() ? "[]" : "[" + Json(contact.Phone) + "]") +
           ", \"UID\": " + (contact.Uid.empty() ? "null" : Json(contact.Uid)) + "}";
}

// Debian's python3-vobject belongs to Debian's python3, which another python3 on the path
// may not see.
std::string PythonWithVobject() {
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        // Importing the module is the whole probe, and its output is thrown away so that a failed
        // import doesn't clutter the test's log.
        const std::string probe = std::string(python) + " -c 'import vobject' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    // An empty result tells the callers to skip their test, not to fail it.
    return "";
}

// Gives back what the command writes to its standard output. A pipe that can't be opened gives an
// empty string, and the command's exit status is not passed on, so the callers must check that the
// output they need is there.
std::string RunAndRead(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

} // namespace

TEST(VCardChecker, VobjectReadsEveryFieldAsWritten) {
    const std::string python = PythonWithVobject();
    if (python.empty()) GTEST_SKIP() << "python3 with vobject (python3-vobject) is not installed";
    // One contact for each risk: plain fields, escapes in every text field, a single word as name,
    // characters of several octets, and folds next to them, as in the note where é═ follows 200
    // letters. The last has a semicolon and a backslash in its name and a phone that looks like a
    // URI.
    const std::vector<CheckerCase> cases = {
        {WithUid(WithAddress(Contact("Ann Smith", "555-0101", {"Line one", "Two"}), "12 Elm St",
                             "Springfield", "IL", "62701"),
                 "urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1"),
         "Smith", "Ann"},
        {WithAddress(Contact("Smith, Mary Ann", "555, ext; 2", {"a\\b", "c,d;e", "", "f"}),
                     "1 Main St, Apt 4", "A;B", "S\\T", "Z,1"),
         "Smith", "Mary Ann"},
        {Contact("Cher"), "Cher", ""},
        {Contact("Box Drawing", "", {"╔═══╗", "║ é ║", "╚═══╝"}), "Drawing", "Box"},
        {WithAddress(
             Contact("Zoë Ångström", "", {std::string(200, 'x') + "é═" + std::string(90, 'y')}),
             std::string(100, 's'), "Köln", "", ""),
         "Ångström", "Zoë"},
        {WithUid(Contact("O;Neil, Ann\\Marie", "tel:5"), "a,b;c"), "O;Neil", "Ann\\Marie"},
    };
    TempDir dir;
    std::string file, expected;
    // The cards go into one file and the expected lines are gathered in the same order, so line n
    // of the output belongs to card n. This also checks that cards written one after another stay
    // apart.
    for (const CheckerCase& c : cases) {
        file += WriteVCard(c.Contact);
        expected += CheckerLine(c) + "\n";
    }
    dir.Write("cards.vcf", file);
    // The paths are put in single quotes in the command below, so blanks in them don't split the
    // arguments.
    const std::string checker = std::string(SOURCE_DIR) + "/tests/exchange/check_vcard.py";
    const std::string actual =
        RunAndRead(python + " '" + checker + "' '" + dir.File("cards.vcf") + "'");
    std::istringstream actualLines(actual), expectedLines(expected);
    std::string actualLine, expectedLine;
    std::size_t card = 0;
    while (std::getline(expectedLines, expectedLine)) {
        ++card;
        // Stops at the first card without a line: a checker that died early is reported with the
        // card it reached.
        ASSERT_TRUE(std::getline(actualLines, actualLine)) << "card " << card << " missing";
        EXPECT_EQ(actualLine, expectedLine) << "card " << card;
    }
    EXPECT_FALSE(std::getline(actualLines, actualLine)) << "more cards than written";
}

// ---- Reading in pieces ----

namespace {

// What one reading gave: Cards[i] is the card number that came with Contacts[i], so the two grow
// together.
struct Taken {
    std::vector<ContactItem> Contacts;
    std::vector<std::size_t> Cards;
    std::vector<std::string> Report;
};

// The text read in pieces of the size, each contact with its card's number.
Taken ReadInPieces(const std::string& text, std::size_t size) {
    Taken taken;
    // The reading writes its report into taken and its callback adds to the same object. Taken is
    // declared first, so it outlives the reading that refers to it.
    VCardReading reading(taken.Report, [&](ContactItem& contact, std::size_t card) {
        taken.Contacts.push_back(contact);
        taken.Cards.push_back(card);
    });
    // Each piece is a temporary string that is gone after its call. A reading that kept a view
    // into a piece, and not a copy, would have nothing valid to go on with at the next one.
    for (std::size_t at = 0; at < text.size(); at += size) reading.Read(text.substr(at, size));
    reading.End();
    return taken;
}

} // namespace

// Whatever the pieces, the contacts and the report are those of the whole text: pieces that
// end inside a CR LF, a byte order mark, a fold or a quoted-printable soft break included.
TEST(VCardReadInPieces, GivesWhatTheWholeTextGives) {
    // The fixtures bring cards of real layouts, and the literals after them bring the places where
    // a cut hurts most. New fixtures can't simply be added before the literals: the end of this
    // test picks a text by its index.
    std::vector<std::string> texts = {
        Fixture("google-contacts.vcf"), Fixture("apple-contacts.vcf"), Fixture("outlook-2.1.vcf"),
        Fixture("old-phone-2.1.vcf"), Fixture("bom-4.0.vcf"), Fixture("webmail-3.0.vcf"),
        Fixture("phone-maker-book.vcf"), Fixture("old-phone-qp-2.1.vcf"),
        Fixture("rfc6350-4.0.vcf"),
        // A fold after END:VCARD continues it: the card goes on.
        "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n X\r\nTEL:1\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n"
        "END:VCARD",
        // Byte order marks of files joined, and one before a fold.
        "\xEF\xBB\xBF"
        "BEGIN:VCARD\nFN:A\nEND:VCARD\n\xEF\xBB\xBF BEGIN:VCARD\nFN:B\nEND:VCARD\n",
        // Lone CRs, a soft break before END:VCARD, a card cut off.
        "BEGIN:VCARD\rFN;ENCODING=QUOTED-PRINTABLE:A=\rEND:VCARD\rBEGIN:VCARD\rFN:C",
        "END:VCARD\r\n\r\n  \r\nno card here", "", "\t \t"};
    const std::filesystem::path corpus =
        std::filesystem::path(SOURCE_DIR) / "tests/fuzz/corpus/VCard";
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        texts.push_back(ReadBytes(entry.path().string()));
    for (const std::string& text : texts) {
        // A step longer than the text hands it over in a single Read. The 1 also keeps the step
        // above zero for an empty text, for which just End() is called.
        const Taken whole = ReadInPieces(text, text.size() + 1);
        for (const std::size_t size : {1u, 2u, 3u, 7u, 64u}) {
            const Taken pieces = ReadInPieces(text, size);
            EXPECT_EQ(pieces.Report, whole.Report) << size << "\n" << text;
            EXPECT_EQ(pieces.Cards, whole.Cards) << size << "\n" << text;
            // An assertion, because the loop after it uses one index for both lists.
            ASSERT_EQ(pieces.Contacts.size(), whole.Contacts.size()) << size << "\n" << text;
            for (std::size_t i = 0; i < whole.Contacts.size(); ++i) {
                ExpectSameContact(pieces.Contacts[i], whole.Contacts[i]);
                EXPECT_EQ(KeptOf(pieces.Contacts[i]), KeptOf(whole.Contacts[i]));
                // Origin is compared by itself: a CR LF or a fold lost at the edge of a piece
                // could leave the values right and still change the card's text.
                EXPECT_EQ(pieces.Contacts[i].Origin, whole.Contacts[i].Origin);
            }
        }
    }
    // texts[9] is the first literal after the nine fixtures at 0 to 8, the one with a fold after
    // END:VCARD. The folded line is "END:VCARDX" and ends nothing, so the TEL after it still
    // belongs to A and B is the second contact.
    EXPECT_EQ(ReadInPieces(texts[9], 5).Contacts.size(), 2u);
    EXPECT_EQ(ReadInPieces(texts[9], 5).Contacts[0].Phone, "1");
}

// A card is handed over at its END:VCARD, before the text after it has come, with its number
// counting the cards skipped before it; its report lines are there before it.
TEST(VCardReadInPieces, HandsEachCardOverAtItsEnd) {
    std::vector<std::string> report;
    std::vector<std::size_t> cards;
    std::size_t reportAtTake = 0;
    VCardReading reading(report, [&](ContactItem&, std::size_t card) {
        // Notes the report's size at the moment of the call, which shows whether the card's lines
        // were written before the callback or after it.
        cards.push_back(card);
        reportAtTake = report.size();
    });
    reading.Read("BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"); // nothing to keep: skipped
    // The "B" after END:VCARD's line end settles that the line isn't folded, so Ann can be handed
    // over in this very call, although the next BEGIN:VCARD is still cut in half.
    reading.Read("BEGIN:VCARD\r\nFN:Ann\r\nTEL:1\r\nPHOTO:x\r\nEND:VCARD\r\nBEGIN:VCA");
    // The skipped card makes no call but uses up number 1.
    EXPECT_EQ(cards, std::vector<std::size_t>{2});
    EXPECT_EQ(report, (std::vector<std::string>{"card 1: no name and nothing else to keep, skipped",
                                                "card 2 \"Ann\": PHOTO not kept"}));
    EXPECT_EQ(reportAtTake, 2u);
    // Completes the BEGIN:VCARD begun in the piece before. Bob's END:VCARD has no line end yet,
    // and a fold could still follow it.
    reading.Read("RD\r\nFN:Bob\r\nEND:VCARD");
    EXPECT_EQ(cards.size(), 1u) << "the line END:VCARD may still go on";
    // No more text can come, so the open line is complete and Bob is handed over as card 3.
    reading.End();
    EXPECT_EQ(cards, (std::vector<std::size_t>{2, 3}));
}

// ---- Patching a card from elsewhere ----

namespace {

// The issue's card as another program writes it: three phones, an e-mail, a birthday, an
// organisation, a folded NOTE, a photo and a property of its own.
const std::string Zoe = "BEGIN:VCARD\r\n"
                        "VERSION:3.0\r\n"
                        "PRODID:-//Other//Book 1.0//EN\r\n"
                        "UID:zoe-1\r\n"
                        "FN:Zoë Øster-Łódź 🙂\r\n"
                        "N:Øster-Łódź;Zoë;;;\r\n"
                        "TEL;TYPE=cell:+47 900 00 001\r\n"
                        "TEL;TYPE=work:+47 22 00 00 02\r\n"
                        "item1.TEL:+47 22 00 00 03\r\n"
                        "item1.X-ABLabel:Cabin\r\n"
                        "EMAIL;TYPE=INTERNET:zoe@example.no\r\n"
                        "BDAY:1990-05-01\r\n"
                        "ORG:Fjord & Co\\, AS;Design\r\n"
                        "ADR;TYPE=home:;;Storgata 1;Oslo;;0155;Norway\r\n"
                        "NOTE:Met at the conference in Bergen\\, talked about boats and the old\r\n"
                        "  harbour.\r\n"
                        "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n"
                        " /2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsL\r\n"
                        "X-CUSTOM;X-A=1:keep me\r\n"
                        "END:VCARD\r\n";

// Every part of its ADR is filled, box, extended part and country included, so a patch that loses
// a part of the line shows.
const std::string Boxed =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Al\r\n"
    "ADR;TYPE=work:PO Box 7;Suite 3;1 Main St;Town;ST;123;Peru\r\nEND:VCARD\r\n";
// Ends its lines with LF alone and has no TEL, ADR or NOTE, so patched fields have to be added as
// new lines in the card's own style.
const std::string Bare = "BEGIN:VCARD\nVERSION:4.0\nFN:Al\nEND:VCARD\n";
// A 2.1 card without FN, with its N in Latin-1 quoted-printable and bare TEL parameters.
const std::string Old = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                        "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Gar=E7on;Fran=E7ois\r\n"
                        "TEL;CELL;PREF:0770\r\nEND:VCARD\r\n";
// Both numbers are tel: URIs. The first has a group prefix and parameters, which a patch has to
// leave in place.
const std::string Uri = "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Al\r\n"
                        "item2.TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+1-555-0101\r\n"
                        "TEL;VALUE=uri:tel:+1-555-0102\r\nEND:VCARD\r\n";

struct PatchCase {
    const char* Label;
    // A reference, so it must name one of the strings above that live as long as the program. A
    // temporary given here would be gone before the test runs.
    const std::string& Original;
    // Edits the item read from the original. Changed must name the fields it edits, since that is
    // all PatchVCard is told about where to look.
    std::function<void(ContactItem&)> Change;
    unsigned Changed;
    // Each raw line of the original and what takes its place ("" removes it); a line of
    // "END:VCARD\r\n" (or its LF form) is kept after what is put before it.
    std::vector<std::pair<std::string, std::string>> Replaced;
    // Whether the card read back is now's item: not when another TEL takes the place of one
    // removed, nor when a tel: URI drops the blanks of a number.
    bool ReadsBack = true;
};

// Lets GoogleTest print a case by its label and not as raw bytes. It is found by argument lookup,
// so it has to stay in the same namespace as PatchCase.
void PrintTo(const PatchCase& c, std::ostream* out) {
    *out << c.Label;
}

class VCardPatch : public ::testing::TestWithParam<PatchCase> {};

// Gives the first contact, or an empty item when the text has none, so a damaged result shows as a
// failed comparison and not as a read past the end.
ContactItem ReadOne(const std::string& text) {
    std::vector<std::string> report;
    std::vector<ContactItem> contacts = ReadVCards(text, report);
    return contacts.empty() ? ContactItem{} : contacts[0];
}

TEST_P(VCardPatch, ReplacesOnlyWhatChanged) {
    const PatchCase& c = GetParam();
    ContactItem now = ReadOne(c.Original);
    c.Change(now);
    // Built from the original by swapping the listed lines alone, so every other octet has to come
    // back unchanged: folds, parameters, the photo and the unknown X-CUSTOM.
    std::string expected = c.Original;
    for (const auto& [old, replacement] : c.Replaced) {
        const std::size_t at = expected.find(old);
        ASSERT_NE(at, std::string::npos) << old;
        // An END:VCARD line is a place to insert at, not something to replace: the new lines go
        // before it and it stays.
        const bool end = old.rfind("END:VCARD", 0) == 0;
        expected.replace(at, old.size(), end ? replacement + old : replacement);
    }
    const std::string patched = PatchVCard(c.Original, now, c.Changed);
    EXPECT_EQ(patched, expected);
    // Read back, it is now's item, with all the original kept besides.
    if (!c.ReadsBack) return;
    const ContactItem back = ReadOne(patched);
    ExpectSameContact(back, now);
    // What the item has no field for, such as the further phones and the birthday, must be the
    // same before and after the patch.
    EXPECT_EQ(KeptOf(back), KeptOf(ReadOne(c.Original)));
}

// Just the fields named in Changed are rewritten, each on the line it was read from, with that
// line's group and parameters. PhoneRemoved doesn't read back because the work number then takes
// the place of the removed one. A new street empties the box and the extended part, which reading
// had joined into Street; other changes to the address leave them. In TelUriInItsGroup "+1 555
// 0199" is written as tel:+1-555-0199, so it reads back with hyphens for its blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, VCardPatch,
    ::testing::Values(
        PatchCase{"NothingChanged", Zoe, [](ContactItem&) {}, 0, {}},
        PatchCase{"CityOnly",
                  Zoe,
                  [](ContactItem& c) { c.City = "Bergen"; },
                  FieldCity,
                  {{"ADR;TYPE=home:;;Storgata 1;Oslo;;0155;Norway\r\n",
                    "ADR;TYPE=home:;;Storgata 1;Bergen;;0155;Norway\r\n"}}},
        PatchCase{"Name",
                  Zoe,
                  [](ContactItem& c) { c.Name = "Fjell, Zoë"; },
                  FieldName,
                  {{"FN:Zoë Øster-Łódź 🙂\r\n", "FN:Fjell\\, Zoë\r\n"},
                   {"N:Øster-Łódź;Zoë;;;\r\n", "N:Fjell;Zoë;;;\r\n"}}},
        PatchCase{"PhoneTheFirst",
                  Zoe,
                  [](ContactItem& c) { c.Phone = "+47 911 11 111"; },
                  FieldPhone,
                  {{"TEL;TYPE=cell:+47 900 00 001\r\n", "TEL;TYPE=cell:+47 911 11 111\r\n"}}},
        PatchCase{"PhoneRemoved",
                  Zoe,
                  [](ContactItem& c) { c.Phone.clear(); },
                  FieldPhone,
                  {{"TEL;TYPE=cell:+47 900 00 001\r\n", ""}},
                  false},
        PatchCase{"Note",
                  Zoe,
                  [](ContactItem& c) {
                      // The old NOTE took two lines and both are replaced. In the new one "NOTE:"
                      // takes 5 octets and "Boats\; " 8, which leaves 62 letters up to octet 75;
                      // the other 8 go to the continuation together with \ntwo.
                      c.Notes = {"Boats; " + std::string(70, 'b'), "two"};
                  },
                  FieldNote,
                  {{"NOTE:Met at the conference in Bergen\\, talked about boats and the old\r\n"
                    "  harbour.\r\n",
                    "NOTE:Boats\\; " + std::string(62, 'b') + "\r\n " + std::string(8, 'b') +
                        "\\ntwo\r\n"}}},
        PatchCase{"NoteRemoved",
                  Zoe,
                  [](ContactItem& c) { c.Notes.clear(); },
                  FieldNote,
                  {{"NOTE:Met at the conference in Bergen\\, talked about boats and the old\r\n"
                    "  harbour.\r\n",
                    ""}}},
        PatchCase{"StreetClearsBoxAndExtended",
                  Boxed,
                  [](ContactItem& c) { c.Street = "2 High St"; },
                  FieldStreet,
                  {{"ADR;TYPE=work:PO Box 7;Suite 3;1 Main St;Town;ST;123;Peru\r\n",
                    "ADR;TYPE=work:;;2 High St;Town;ST;123;Peru\r\n"}}},
        PatchCase{"ZipAndStateKeepTheBox",
                  Boxed,
                  [](ContactItem& c) {
                      // An emptied state leaves its place in the ADR empty, and the semicolon in
                      // the zip is escaped so that it doesn't start a new part. Street isn't among
                      // the changed fields, so the box and Suite 3 stay.
                      c.State = "";
                      c.Zip = "9;9";
                  },
                  FieldState | FieldZip,
                  {{"ADR;TYPE=work:PO Box 7;Suite 3;1 Main St;Town;ST;123;Peru\r\n",
                    "ADR;TYPE=work:PO Box 7;Suite 3;1 Main St;Town;;9\\;9;Peru\r\n"}}},
        PatchCase{"AddedWithTheCardsLineEnds",
                  Bare,
                  [](ContactItem& c) {
                      // None of the three has a line to replace, so each is added before END:VCARD
                      // in the order TEL, ADR, NOTE, with the LF that the card uses.
                      c.Phone = "5";
                      c.City = "Town";
                      c.Notes = {"n"};
                  },
                  FieldPhone | FieldCity | FieldNote,
                  {{"END:VCARD\n", "TEL:5\nADR:;;;Town;;;\nNOTE:n\n"}}},
        PatchCase{
            "QuotedPrintableStays21",
            Old,
            [](ContactItem& c) {
                // The rewritten N changes its charset to UTF-8, and an FN is added since the card
                // has none. A soft break falls between escapes, not inside one: the N line stops
                // after =C3=A7 at 74 octets, and the "=" of the break makes 75. The phone is plain
                // ASCII and needs no encoding.
                c.Name = "François Garçon-Lévy";
                c.Phone = "0771";
            },
            FieldName | FieldPhone,
            {{"N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:Gar=E7on;Fran=E7ois\r\n",
              "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Gar=C3=A7on-L=C3=A9vy;Fran=C3=A7=\r\n"
              "ois;;;\r\n"},
             {"TEL;CELL;PREF:0770\r\n", "TEL;CELL;PREF:0771\r\n"},
             {"END:VCARD\r\n", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Fran=C3=A7ois "
                               "Gar=C3=A7on-L=C3=\r\n=A9vy\r\n"}}},
        PatchCase{"TelUriInItsGroup",
                  Uri,
                  [](ContactItem& c) { c.Phone = "+1 555 0199"; },
                  FieldPhone,
                  {{"item2.TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+1-555-0101\r\n",
                    "item2.TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+1-555-0199\r\n"}},
                  false}),
    [](const auto& param) { return std::string(param.param.Label); });

// A 2.1 note of several lines in quoted-printable, soft breaks and all, reads back whole.
TEST(VCardPatch21, LongNoteInQuotedPrintableReadsBack) {
    ContactItem now = ReadOne(Old);
    // Chosen for quoted-printable: a length that needs soft breaks, a character of two octets, an
    // "=" that must itself be escaped, an empty line and a blank at the very end.
    now.Notes = {std::string(100, 'a') + " é=", "", "end "};
    const std::string patched = PatchVCard(Old, now, FieldNote);
    // The limit is 76 here, what quoted-printable allows for a line with the "=" of its soft
    // break, and not the 75 of an ordinary fold.
    for (const std::string& line : ContentLinesOf(patched)) EXPECT_LE(line.size(), 76u) << line;
    EXPECT_EQ(ReadOne(patched).Notes, now.Notes);
    // The card stays a 2.1 card; its quoted-printable NOTE would not suit a later version.
    EXPECT_NE(patched.find("VERSION:2.1\r\n"), std::string::npos);
}

} // namespace

// The issue's card with only its city changed, read by another reader: every TEL, the name
// and the note as they were, the ADR's locality alone changed.
TEST(VCardPatchChecker, VobjectSeesOnlyTheCityChanged) {
    const std::string python = PythonWithVobject();
    if (python.empty()) GTEST_SKIP() << "python3 with vobject (python3-vobject) is not installed";
    ContactItem now = ReadOne(Zoe);
    now.City = "Bergen";
    TempDir dir;
    dir.Write("before.vcf", Zoe);
    dir.Write("after.vcf", PatchVCard(Zoe, now, FieldCity));
    const std::string checker = std::string(SOURCE_DIR) + "/tests/exchange/check_vcard.py";
    const std::string before =
        RunAndRead(python + " '" + checker + "' '" + dir.File("before.vcf") + "'");
    const std::string after =
        RunAndRead(python + " '" + checker + "' '" + dir.File("after.vcf") + "'");
    // Without it a checker that printed nothing would give two equal empty texts to compare.
    ASSERT_FALSE(before.empty());
    // The expected output is the output for the original with one word exchanged, so a change to a
    // field that isn't named here fails as well.
    std::string expected = before;
    const std::string oslo = "\"city\": \"Oslo\"";
    ASSERT_NE(expected.find(oslo), std::string::npos) << before;
    expected.replace(expected.find(oslo), oslo.size(), "\"city\": \"Bergen\"");
    EXPECT_EQ(after, expected);
    // The two checks from here on compare with fixed text: were the card misread in the same way
    // before and after, the comparison above would not notice.
    EXPECT_NE(after.find("\"TEL\": [\"+47 900 00 001\", \"+47 22 00 00 02\", \"+47 22 00 00 03\"]"),
              std::string::npos)
        << after;
    EXPECT_NE(after.find("\"FN\": \"Zo\\u00eb \\u00d8ster-\\u0141\\u00f3d\\u017a \\ud83d\\ude42\""),
              std::string::npos)
        << after;
}

// Damaged cards patched end cleanly: the text with only the named fields touched.
TEST(VCardPatch, DamagedCardsEndCleanly) {
    ContactItem now = Contact("New", "1", {"n"});
    // Just the city is set, so a new ADR has the other six parts empty.
    now.City = "C";
    const unsigned all = FieldName | FieldPhone | FieldCity | FieldNote;
    for (const std::string& original :
         {std::string(), std::string("no card"), std::string("BEGIN:VCARD"),
          std::string("BEGIN:VCARD\r\nTEL:\r\nADR:\\\r\nNOTE;QUOTED-PRINTABLE:=4"),
          std::string("END:VCARD\r\nBEGIN:VCARD\r\n:\r\n;;\r\nEND:VCARD\r\nEND:VCARD\r\n")}) {
        const std::string patched = PatchVCard(original, now, all);
        EXPECT_TRUE(IsUtf8(patched)) << original;
        // Without a BEGIN:VCARD there is no card to patch, and the text comes back unchanged even
        // though four fields are named as changed.
        if (original.find("BEGIN:VCARD") == std::string::npos) {
            EXPECT_EQ(patched, original);
        }
    }
    const std::string patched =
        PatchVCard("END:VCARD\r\nBEGIN:VCARD\r\n:\r\n;;\r\nEND:VCARD\r\nEND:VCARD\r\n", now, all);
    // The new lines go before the first END:VCARD that follows the BEGIN:VCARD. The END:VCARD
    // before the card and the second one after it stay where they are, and so do the two noise
    // lines. FN and N are both added, with the single word "New" as the family name.
    EXPECT_EQ(patched, "END:VCARD\r\nBEGIN:VCARD\r\n:\r\n;;\r\nFN:New\r\nN:New;;;;\r\nTEL:1\r\n"
                       "ADR:;;;C;;;\r\nNOTE:n\r\nEND:VCARD\r\nEND:VCARD\r\n");
}
