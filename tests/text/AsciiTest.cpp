/*
 * Checks the ASCII text helpers: changing case, comparing without case, trimming blanks and
 * splitting. Comparisons and splits run from tables, where one row passes through each function of
 * its test, so a row must state the results of all of them. The rows' Name becomes part of the
 * test's name and must therefore be unique within its table and made of letters, digits or
 * underscores.
 */
#include "text/Ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string_view>;

// Only the 26 letters change case: UTF-8 and other bytes come through as they are.
TEST(Ascii, CaseChangesOnlyTheLetters) {
    EXPECT_EQ(ToUpperAscii("tel:+1 ÿé-z"), "TEL:+1 ÿé-Z");
    EXPECT_EQ(ToLowerAscii("X-ÀÉ Name@"), "x-ÀÉ name@");
    // A byte from 128 up is negative where char is signed, so the letter check must leave it alone
    // in both cases.
    EXPECT_EQ(AsciiUpper('\xE9'), '\xE9');
    EXPECT_EQ(AsciiLower('['), '['); // the byte after Z
    EXPECT_EQ(AsciiUpper('`'), '`'); // the byte before a
}

struct CompareCase {
    const char* Name;
    std::string_view Text, Other;
    bool Equal, Starts, Ends;
};

class CompareCases : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareCases, IgnoreTheCaseOfLettersOnly) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(EqualsNoCase(c.Text, c.Other), c.Equal);
    EXPECT_EQ(StartsWithNoCase(c.Text, c.Other), c.Starts);
    EXPECT_EQ(EndsWithNoCase(c.Text, c.Other), c.Ends);
}

// '[' and '{' differ by 0x20, just as 'A' and 'a' do, so a comparison that merely masks that bit
// would fail NotALetter. In Longer the second text outruns the first, which must give false for
// the prefix and suffix too.
INSTANTIATE_TEST_SUITE_P(
    Ascii, CompareCases,
    testing::Values(CompareCase{"Same", "Begin:VCard", "BEGIN:vcard", true, true, true},
                    CompareCase{"Prefix", "BEGIN:VCARD", "begin:", false, true, false},
                    CompareCase{"Suffix", "notes.VCF", ".vcf", false, false, true},
                    CompareCase{"Longer", "END", "end:", false, false, false},
                    CompareCase{"Empty", "x", "", false, true, true},
                    CompareCase{"BothEmpty", "", "", true, true, true},
                    CompareCase{"NotALetter", "a[", "A{", false, false, false},
                    CompareCase{"Utf8Differs", "é", "É", false, false, false}),
    [](const testing::TestParamInfo<CompareCase>& param) { return std::string(param.param.Name); });

TEST(Ascii, TrimTakesSpacesAndTabsOnly) {
    EXPECT_EQ(TrimBlanks(" \t a b\t "), "a b");
    EXPECT_EQ(TrimBlanks("\r\nx\r\n"), "\r\nx\r\n");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanksAtEnd(" a \t"), " a");
}

struct SplitCase {
    const char* Name;
    std::string_view Text;
    Pieces At, Lines; // SplitAt ',' and SplitLines
};

class SplitCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCases, GiveOneMorePieceThanSeparators) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(SplitAt(c.Text, ','), c.At);
    EXPECT_EQ(SplitLines(c.Text), c.Lines);
}

// CR LF ends one line, while a lone CR or LF ends one by itself: "a\r\r\nb" is "a", an empty line
// and "b". Three commas in ",a,," give four pieces.
INSTANTIATE_TEST_SUITE_P(
    Ascii, SplitCases,
    testing::Values(SplitCase{"Empty", "", {""}, {""}},
                    SplitCase{"Plain", "a,b", {"a", "b"}, {"a,b"}},
                    SplitCase{"EmptyPieces", ",a,,", {"", "a", "", ""}, {",a,,"}},
                    SplitCase{"LineEnds", "a\r\nb\nc\rd", {"a\r\nb\nc\rd"}, {"a", "b", "c", "d"}},
                    SplitCase{"EndsWithALineEnd", "a\r\n", {"a\r\n"}, {"a", ""}},
                    SplitCase{"CrCrLf", "a\r\r\nb", {"a\r\r\nb"}, {"a", "", "b"}},
                    SplitCase{"LfCr", "a\n\rb", {"a\n\rb"}, {"a", "", "b"}}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.Name); });

} // namespace
