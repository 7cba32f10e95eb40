/*
 * Runs the journal screen in the headless program and checks what it shows and what it leaves in
 * HJOURNAL.DAT, then tests the body search directly. RunJournal writes the file, sends the keys,
 * takes a shot and reads both back. ExpectStatus and ExpectFirstLine draw the expected text in
 * this process's framebuffer and count the pixels that differ from the shot. FindInJournalBody is
 * checked at fixed positions and against ByteByByteFind, a plain reference search.
 */
#include "notes/Journal.h"
#include "notes/JournalInternal.h"

#include "Headless.h"
#include "TestHelpers.h"
#include "pc/Graphics.h"
#include "storage/NoteFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Records follow each other with no header or separator, so page n starts at (n - 1) *
// NoteRecordSize.
std::string Pages(const std::vector<std::string>& pages) {
    std::string file;
    for (const std::string& page : pages) file += page;
    return file;
}

const std::string PageA = NoteRecordWith("first", "Alpha page");
const std::string PageB = NoteRecordWith("second", "Bravo page");
const std::string PageC = NoteRecordWith("third", "Charlie page");
// Built from the three strings above, so it has to stay below them: objects at namespace scope in
// one file are initialised in the order they are defined.
const std::string ThreePages = Pages({PageA, PageB, PageC});

struct Text {
    int X, Y, Colour;
    std::string Chars;
};

// Counts the pixels of a region of a shot that differ from the texts drawn on a plain fill.
int DifferingPixels(const std::string& shot, int x1, int y1, int x2, int y2, int background,
                    const std::vector<Text>& texts) {
    // Replaces the framebuffer's content with the expected picture. The fill comes before the
    // texts, since it would paint over them. Missing and surplus pixels both count, so 0 means an
    // exact match.
    ClearFramebuffer();
    SetFillStyle(1, background);
    FillBar(x1, y1, x2, y2);
    for (const Text& text : texts) {
        SetPen(text.Colour);
        DrawText(text.X, text.Y, text.Chars);
    }
    return PixelsUnlikeFramebuffer(shot, x1, y1, x2, y2);
}

// The status line's page number and total.
void ExpectStatus(const std::string& shot, int page, int total) {
    // The region is wider than the number, so digits left over from a longer one count as
    // differences too.
    EXPECT_EQ(DifferingPixels(shot, 120, 340, 190, 349, 7, {{120, 340, 0, std::to_string(page)}}),
              0)
        << "page " << page;
    EXPECT_EQ(
        DifferingPixels(shot, 450, 340, 600, 349, 7,
                        {{450, 340, 0, "TOTAL RECORDS"}, {570, 340, 0, std::to_string(total)}}),
        0)
        << "total " << total;
}

// The first line of the page window.
void ExpectFirstLine(const std::string& shot, const std::string& line) {
    // The page window sets its characters 9 pixels apart, so each is drawn as a text of its own:
    // the third stands at 72 + 9 * 2 = 90. The region reaches to x = 557, so surplus characters
    // after the line fail as well.
    std::vector<Text> cells;
    for (std::size_t i = 0; i < line.size(); ++i)
        cells.push_back({72 + 9 * static_cast<int>(i), 72, 0, line.substr(i, 1)});
    EXPECT_EQ(DifferingPixels(shot, 72, 72, 557, 80, 7, cells), 0) << "first line " << line;
}

struct JournalRun {
    HeadlessRun Run;
    std::string File;
    std::string Shot;
};

// Opens the journal on the given file, runs the keys, takes a shot and leaves.
JournalRun RunJournal(const std::string& file, const std::string& keys) {
    // An empty string writes no file at all, which is not the same as an empty journal. The keys
    // have to end on the journal screen, since the first Esc leaves it and the second leaves the
    // program.
    TempDir dir;
    if (!file.empty()) dir.Write("HJOURNAL.DAT", file);
    JournalRun result;
    result.Run = RunHeadless(dir, "key j\n" + keys + "shot s.ppm\nkey Esc\nkey Esc\n");
    result.File = dir.Read("HJOURNAL.DAT");
    result.Shot = dir.Read("s.ppm");
    return result;
}

TEST(JournalScreen, OpensOnPageOneWithTheTotal) {
    JournalRun r = RunJournal(ThreePages, "");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    ExpectStatus(r.Shot, 1, 3);
    ExpectFirstLine(r.Shot, "Alpha page");
    EXPECT_EQ(PpmPixel(r.Shot, 100, 55), 1) << "blue title strip";
    EXPECT_EQ(r.File, ThreePages);
}

TEST(JournalScreen, SkipsCellsHoldingCodeSix) {
    // The literal is split because a hex escape takes in every hex digit that follows, and c and d
    // are hex digits. The cell with code 6 stays blank but keeps its place, so c is drawn in the
    // fourth cell.
    JournalRun r = RunJournal(NoteRecordWith("", "ab\x06"
                                                 "cd"),
                              "");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    ExpectFirstLine(r.Shot, "ab cd");
}

struct PagingCase {
    const char* Name;
    const char* Keys;
    int Page;
    const char* Line;
};

// GoogleTest finds this by argument type and prints the name in place of the struct's raw bytes.
void PrintTo(const PagingCase& c, std::ostream* os) {
    *os << c.Name;
}

class JournalPaging : public testing::TestWithParam<PagingCase> {};

TEST_P(JournalPaging, ShowsThePage) {
    JournalRun r = RunJournal(ThreePages, GetParam().Keys);
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    ExpectStatus(r.Shot, GetParam().Page, 3);
    ExpectFirstLine(r.Shot, GetParam().Line);
    EXPECT_EQ(r.File, ThreePages);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, JournalPaging,
    testing::Values(
        PagingCase{"PgDnTurnsToPageTwo", "key PgDn\n", 2, "Bravo page"},
        PagingCase{"PgDnStopsAtTheLastPage", "key PgDn\nkey PgDn\nkey PgDn\n", 3, "Charlie page"},
        PagingCase{"PgUpStaysOnPageOne", "key PgUp\n", 1, "Alpha page"},
        PagingCase{"EndThenPgUp", "key End\nkey PgUp\n", 2, "Bravo page"},
        PagingCase{"EndThenHome", "key End\nkey Home\n", 1, "Alpha page"},
        PagingCase{"NextButtonTakesEitherClick", "click 445 25\nclick 445 25 right\n", 3,
                   "Charlie page"},
        PagingCase{"PreviousButtonAfterEnd", "key End\nclick 475 25\n", 2, "Bravo page"}),
    CaseName());

// More pages than a 16-bit page number holds; the file is sparse but for its last page.
TEST(JournalPaging, EndReachesTheLastPageOfALongJournal) {
    constexpr std::size_t Count = 65537;
    TempDir dir;
    {
        // The stream has a block of its own so that it is flushed and closed before the program
        // reads the file. Seeking past the end leaves a gap that reads as zeros, which makes up
        // the 65536 pages before the last.
        std::ofstream file(dir.File("HJOURNAL.DAT"), std::ios::binary);
        file.seekp(static_cast<std::streamoff>((Count - 1) * NoteRecordSize));
        file << NoteRecordWith("", "Last page");
    }
    HeadlessRun run = RunHeadless(dir, "key j\nkey End\nkey PgDn\nshot s.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string shot = dir.Read("s.ppm");
    ExpectStatus(shot, static_cast<int>(Count), static_cast<int>(Count));
    ExpectFirstLine(shot, "Last page");
}

TEST(JournalAdd, EscAtOnceAppendsAnEmptyPageWithTheShownTitle) {
    JournalRun r = RunJournal(PageA, "key a\nkey Esc\n");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    EXPECT_EQ(r.File, PageA + NoteRecordWith("first", ""));
    ExpectStatus(r.Shot, 2, 2);
}

TEST(JournalAdd, StoresTheTypedPageOnAFreshFile) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key j\nkey A\ntype Dear diary\nkey Esc\n"
                                       "shot s.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // There was no file to begin with, so the program has made one holding an empty page, and the
    // typed page comes second.
    EXPECT_EQ(dir.Read("HJOURNAL.DAT"), NoteRecordWith("", "") + NoteRecordWith("", "Dear diary"));
    ExpectStatus(dir.Read("s.ppm"), 2, 2);
    ExpectFirstLine(dir.Read("s.ppm"), "Dear diary");
}

TEST(JournalUpdate, EditsThePageShown) {
    // Typing starts at the first cell and inserts: X pushes the old text along instead of
    // replacing its first letter.
    JournalRun r = RunJournal(ThreePages, "key PgDn\nkey u\ntype X\nkey Esc\n");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    EXPECT_EQ(r.File, Pages({PageA, NoteRecordWith("second", "XBravo page"), PageC}));
    ExpectStatus(r.Shot, 2, 3);
}

// A page the journal does not hold is changed from an empty record, never from what another
// screen left in the buffer (the note pad's text, a to-do slot's title); a page that cannot be
// read is not written over.
TEST(JournalUpdate, StartsFromAnEmptyPageOrLeavesAnUnreadableOne) {
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Files;
        std::string Script;
        std::string Journal; // HJOURNAL.DAT afterwards
    };
    const std::string todo =
        Repeat(NoteRecordWith(""), 14) + NoteRecordWith("stale title", "x") + NoteRecordWith("");
    // Cut to 1000 bytes, less than one record, so reading page 1 comes up short.
    const std::string shortPage = NoteRecordWith("kept", "can't be read").substr(0, 1000);
    // On an empty journal Update and Delete each leave one whole record, while the short page has
    // to keep its exact bytes.
    const Case cases[] = {
        {"UpdateOfAnEmptyJournal",
         {{"HJOURNAL.DAT", ""}, {"Hnote.dat", NoteRecordWith("", "note text")}},
         "key Esc\nkey j\nkey u\ntype new\nkey Esc\n",
         NoteRecordWith("", "new")},
        {"DeleteInAnEmptyJournal",
         {{"HJOURNAL.DAT", ""}, {"HTODO.DAT", todo}},
         "key t\nkey Esc\nkey j\nkey d\nkey y\n",
         NoteRecordWith("")},
        {"UpdateOfAShortPage",
         {{"HJOURNAL.DAT", shortPage}},
         "key j\nkey u\ntype lost\nkey Esc\n",
         shortPage},
        {"DeleteOfAShortPage",
         {{"HJOURNAL.DAT", shortPage}},
         "key j\nkey d\nkey y\nkey Esc\n",
         shortPage},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& [name, bytes] : c.Files) dir.Write(name, bytes);
        HeadlessRun run = RunHeadless(dir, c.Script + "key Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << c.Name << "\n" << run.Output;
        EXPECT_EQ(dir.Read("HJOURNAL.DAT"), c.Journal) << c.Name;
    }
}

struct DeleteCase {
    const char* Name;
    const char* Answer;
    bool Emptied;
};

void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.Name;
}

class JournalDelete : public testing::TestWithParam<DeleteCase> {};

// Any answer but y is no.
TEST_P(JournalDelete, EmptiesThePageInPlaceOnlyOnYes) {
    JournalRun r =
        RunJournal(ThreePages, std::string("key PgDn\nkey d\nkey ") + GetParam().Answer + "\n");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    // A deleted page keeps its title and its place: only the body is emptied, so the total stays 3
    // and the third page does not move up.
    EXPECT_EQ(r.File, GetParam().Emptied ? Pages({PageA, NoteRecordWith("second", ""), PageC})
                                         : ThreePages);
    ExpectStatus(r.Shot, 2, 3);
}

INSTANTIATE_TEST_SUITE_P(Answers, JournalDelete,
                         testing::Values(DeleteCase{"LowerCaseY", "y", true},
                                         DeleteCase{"UpperCaseY", "Y", true},
                                         DeleteCase{"LowerCaseN", "n", false},
                                         DeleteCase{"OtherLetter", "x", false},
                                         DeleteCase{"Space", "Space", false}),
                         CaseName());

struct MoveCase {
    const char* Name;
    const char* Keys; // after M on page 2
    bool Copied;      // page 2 copied over page 1
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.Name;
}

class JournalMove : public testing::TestWithParam<MoveCase> {};

// The source page stays where it is, so a confirmed move leaves its content in the file twice. The
// screen goes back to page 1 after a refused or declined target as well as after a copy.
TEST_P(JournalMove, CopiesOverAnEarlierPageAndReturnsToPageOne) {
    JournalRun r = RunJournal(ThreePages, std::string("key PgDn\nkey m\n") + GetParam().Keys);
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    EXPECT_EQ(r.File, GetParam().Copied ? Pages({PageB, PageB, PageC}) : ThreePages);
    ExpectStatus(r.Shot, 1, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, JournalMove,
    testing::Values(MoveCase{"PageOneConfirmed", "type 1\nkey Enter\nkey y\n", true},
                    MoveCase{"LeadingSpaceAndUpperCaseY", "type  1\nkey Enter\nkey Y\n", true},
                    MoveCase{"PageOneDeclined", "type 1\nkey Enter\nkey n\n", false},
                    MoveCase{"LaterPage", "type 3\nkey Enter\nkey y\n", false},
                    MoveCase{"PastTheLastPage", "type 4\nkey Enter\nkey y\n", false},
                    MoveCase{"PageZero", "type 0\nkey Enter\nkey y\n", false},
                    MoveCase{"NotANumber", "type abc\nkey Enter\nkey y\n", false},
                    MoveCase{"NoPageTyped", "key Enter\nkey y\n", false}),
    CaseName());

TEST(JournalMove, SecondPageOverTheThirdOfFour) {
    // Page 3 is refused in the LaterPage case, where it is the last of three, but taken here,
    // where a fourth follows. The target has to lie before the last page, not before the page
    // being moved.
    JournalRun r = RunJournal(ThreePages + PageA, "key PgDn\nkey m\ntype 3\nkey Enter\nkey y\n");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    EXPECT_EQ(r.File, Pages({PageA, PageB, PageB, PageA}));
}

// Page 1 has no match, page 2 has two in different letter case and page 3 has one, so a full
// search stops three times.
const std::string CatPages =
    Pages({NoteRecordWith("", "a dog"), NoteRecordWith("", "CAT and concatenate"),
           NoteRecordWith("", "Cat again")});

struct SearchCase {
    const char* Name;
    std::string File;
    std::string Keys; // after F
    int Page;         // shown at the end
    int Beeps;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.Name;
}

// Each match beeps once and asks whether to go on. n, N and Esc stop there, while y and x go on.
// Running out of pages beeps once more, waits for a key and shows page 1: RunsPastTheLastPage
// meets three matches and the end, hence 4 beeps. In NoMatchShowsPageOne that wait uses up the End
// key, or the shot would show page 3.
std::vector<SearchCase> SearchCases() {
    return {
        {"StopsAtTheFirstMatch", CatPages, "type cat\nkey Enter\nkey n\n", 2, 1},
        {"AsksTwiceOnAPageWithTwoMatches", CatPages, "type cat\nkey Enter\nkey x\nkey N\n", 2, 2},
        {"GoesOnToTheNextPage", CatPages, "type cat\nkey Enter\nkey y\nkey y\nkey Esc\n", 3, 3},
        {"RunsPastTheLastPage", CatPages, "type CaT\nkey Enter\nkey y\nkey y\nkey y\nkey x\n", 1,
         4},
        {"NoMatchShowsPageOne", CatPages, "type zebra\nkey Enter\nkey End\n", 1, 1},
        {"EmptyTextSearchesNothing", CatPages, "key Enter\n", 2, 0},
        {"MatchAt1249IsFound", Pages({PageA, NoteRecordWith("", "cat", 1249)}),
         "type cat\nkey Enter\nkey n\n", 2, 1},
        {"MatchAt1250IsNotFound", Pages({PageA, NoteRecordWith("", "cat", 1250)}),
         "type cat\nkey Enter\nkey x\n", 1, 1},
    };
}

class JournalSearch : public testing::TestWithParam<SearchCase> {};

// The search starts on page 2 so that the page it ends on shows where it stopped.
TEST_P(JournalSearch, EndsOnTheFoundPage) {
    const SearchCase& c = GetParam();
    JournalRun r = RunJournal(c.File, "key PgDn\nkey f\n" + c.Keys);
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    ExpectStatus(r.Shot, c.Page, static_cast<int>(c.File.size() / NoteRecordSize));
    EXPECT_EQ(Beeps(r.Run.Trace), c.Beeps) << r.Run.Trace;
    EXPECT_EQ(r.File, c.File);
}

INSTANTIATE_TEST_SUITE_P(Cases, JournalSearch, testing::ValuesIn(SearchCases()), CaseName());

struct FindCase {
    const char* Name;
    std::size_t From; // Body holds x from here to its end, and memory after it too
    std::size_t Length;
    int Start;
    int Found;
};

void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.Name;
}

class JournalFind : public testing::TestWithParam<FindCase> {};

TEST_P(JournalFind, ComparesOnlyWithinBody) {
    // The x run goes on for 100 bytes after the body, so a search that read past the end would
    // find a match there and fail. The text is in capitals, so folding of letter case is tested
    // along the way.
    std::vector<char> memory(BodySize + 100, 'x');
    std::fill(memory.begin(), memory.begin() + static_cast<long>(GetParam().From), '\0');
    EXPECT_EQ(
        FindInJournalBody(memory.data(), std::string(GetParam().Length, 'X'), GetParam().Start),
        GetParam().Found);
}

// A match may begin at cell 1249 at the latest and has to end inside the body's 1501 cells: 1249 +
// 252 = 1501 fits, 1249 + 253 = 1502 does not.
INSTANTIATE_TEST_SUITE_P(Positions, JournalFind,
                         testing::Values(FindCase{"FirstCell", 0, 1, 0, 0},
                                         FindCase{"WhereTheTextBegins", 10, 3, 0, 10},
                                         FindCase{"FromTheStartPosition", 10, 3, 11, 11},
                                         FindCase{"AtTheLastSearchStart", 1249, 3, 0, 1249},
                                         FindCase{"EndingOnTheLastBodyCell", 1249, 252, 0, 1249},
                                         FindCase{"EndingPastTheBody", 1249, 253, 0, -1},
                                         FindCase{"PastTheLastSearchStart", 1250, 3, 0, -1},
                                         FindCase{"EmptyText", 10, 0, 0, -1}),
                         CaseName());

// The codes of [ and { are 32 apart, just like a capital and its small letter, so folding by that
// bit alone would take them as equal.
TEST(JournalFindCase, FoldsOnlyLetters) {
    NoteRecord record{};
    std::memcpy(record.Body + 5, "Cat[", 4);
    EXPECT_EQ(FindInJournalBody(record.Body, "cAT", 0), 5);
    EXPECT_EQ(FindInJournalBody(record.Body, "cat{", 0), -1);
}

// The search as it compared byte by byte, letters a-z taken as capitals: what the finder
// must still give for every body, text and start.
int ByteByByteFind(const char* body, const std::string& text, int start) {
    // Bytes past 127 fall outside a to z whether char is signed or not, so they are compared as
    // they are.
    const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const int length = static_cast<int>(text.size());
    if (length == 0) return -1;
    // Two limits hold at once: a match begins before 1250 and ends within BodySize. The second
    // also keeps body[p + k] inside the body.
    for (int p = start; p < 1250 && p + length <= BodySize; ++p) {
        int k = 0;
        while (k < length && fold(body[p + k]) == fold(text[k])) ++k;
        if (k == length) return p;
    }
    return -1;
}

struct FoldCase {
    const char* Name;
    std::string Body; // from cell At on
    int At;
    std::string Text;
};

void PrintTo(const FoldCase& c, std::ostream* os) {
    *os << c.Name;
}

class JournalFindAsBefore : public testing::TestWithParam<FoldCase> {};

// Every start from 0 to past the last start position, on the case's body.
TEST_P(JournalFindAsBefore, AtEveryStart) {
    const FoldCase& c = GetParam();
    // Leaves room for bodies that run over the end: 300 letters from cell 1249 reach cell 1548.
    std::vector<char> memory(BodySize + 300, '\0');
    std::copy(c.Body.begin(), c.Body.end(), memory.begin() + c.At);
    for (int start = 0; start <= 1260; ++start)
        ASSERT_EQ(FindInJournalBody(memory.data(), c.Text, start),
                  ByteByByteFind(memory.data(), c.Text, start))
            << "start " << start;
}

// In ARepeatedPrefix the text begins at 40 + 2 = 42, after two starts that fail on their third
// letter. StraddlingTheStartLimit has the text at 1246, 1249 and 1252, and the last lies past the
// limit, so it must not be reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, JournalFindAsBefore,
    testing::Values(
        FoldCase{"BothCasesOfTheFirstLetter", "xCaT cat CAT", 3, "cat"},
        FoldCase{"ARepeatedPrefix", "aaaab aab", 40, "aab"},
        FoldCase{"NoFoldOfBrackets", "[{@`^~", 7, "{"},
        FoldCase{"NoFoldOfBracketsInside", "a[b a{b", 7, "A{B"},
        FoldCase{"NonAsciiBytesAsTheyAre", "\x84\x8e\xe1\xc1 \x84", 9, "\x84"},
        FoldCase{"NonAsciiInsideText", "x\x8eY x\x84y", 9, "X\x84Y"},
        FoldCase{"StraddlingTheStartLimit", "catcatcat", 1246, "cat"},
        FoldCase{"OneBeforeTheStartLimit", "cat", 1249, "CAT"},
        FoldCase{"OnTheStartLimit", "cat", 1250, "cat"},
        FoldCase{"EndingOnTheBodysEnd", std::string(252, 'q'), 1249, std::string(252, 'Q')},
        FoldCase{"RunningPastTheBodysEnd", std::string(300, 'q'), 1249, std::string(253, 'q')},
        FoldCase{"TextLongerThanBody", std::string(1300, 'z'), 0, std::string(1502, 'z')},
        FoldCase{"EmptyCellsMatchNothingButThemselves", "a\0b", 20, std::string("a\0B", 3)}),
    CaseName());

// Bodies and texts drawn from letters of both cases, the bytes one case bit away from them,
// codes past 127 and empty cells, so every near miss is met.
TEST(JournalFindAsBefore, OnDrawnBodies) {
    const std::string alphabet = std::string("aAbB[{\x84\x8e", 8) + std::string(1, '\0');
    // The seed is fixed and the standard fixes what mt19937 yields, so each run draws the same
    // bodies. Taking remainders avoids the library's distributions, whose results may differ
    // between implementations.
    std::mt19937 draw(1993);
    const auto pick = [&] { return alphabet[draw() % alphabet.size()]; };
    for (int round = 0; round < 200; ++round) {
        std::vector<char> body(BodySize);
        for (char& c : body) c = pick();
        std::string text(1 + draw() % 4, ' ');
        for (char& c : text) c = pick();
        for (int start : {0, 1, 100, 1247, 1249, 1250})
            ASSERT_EQ(FindInJournalBody(body.data(), text, start),
                      ByteByByteFind(body.data(), text, start))
                << "round " << round << " start " << start;
    }
}

// The read that fails passes over the page it was of, and only that: the search goes on.
TEST(JournalSearchFaults, AnUnreadablePageIsPassedOver) {
    const std::string file = Pages({NoteRecordWith("", "cat"), PageA, NoteRecordWith("", "cat")});
    // The search's first read is the first of this run's reads after the wait.
    JournalRun r = RunJournal(file, "key f\nfault read 1\ntype cat\nkey Enter\nkey n\n");
    ASSERT_EQ(r.Run.ExitCode, 0) << r.Run.Output;
    ExpectStatus(r.Shot, 3, 3);
}

} // namespace
