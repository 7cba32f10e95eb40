#include "text/CharacterFit.h"
#include "pc/CodePage437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr std::size_t Unlimited = 1000;

struct FitCase {
    const char* Name;
    std::string Utf8;
    std::string Bytes;    // code page 437
    std::string Replaced; // UTF-8
};

class FitCases : public testing::TestWithParam<FitCase> {};

TEST_P(FitCases, GiveTheirBytesAndListWhatWasReplaced) {
    const FitCase& c = GetParam();
    const FittedText fitted = FitToCp437(c.Utf8, Unlimited);
    EXPECT_EQ(fitted.Bytes, c.Bytes);
    EXPECT_EQ(fitted.Replaced, c.Replaced);
    EXPECT_FALSE(fitted.Cut);
}

INSTANTIATE_TEST_SUITE_P(
    CharacterFit, FitCases,
    testing::Values(
        // Exact: ASCII, the letters and signs of the upper half, the symbols of 1-31 and 127.
        FitCase{"Ascii", "Ann Smith, 555-0100 ~{}", "Ann Smith, 555-0100 ~{}", ""},
        FitCase{"LatinExact", "Müller Çelik señor Ærø",
                "M\x81ller \x80"
                "elik se\xA4or \x92ro",
                "ø"},
        FitCase{"Symbols", "\u263A\u2022\u2302\u00A7\u00B6\u2190", "\x01\x07\x7F\x15\x14\x1B", ""},
        FitCase{"NoBreakSpaceIsFF", "a\u00A0b",
                "a\xFF"
                "b",
                ""},
        FitCase{"GreekExact", "αßΓπΣσµτΦΘΩδφε",
                "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB"
                "\xED\xEE",
                ""},
        FitCase{"SharpSAndSigns", "ß ½ ° ± ² £ ¥ ¿", "\xE1 \xAB \xF8 \xF1 \xFD \x9C \x9D \xA8", ""},
        // Letters with marks 437 lacks: the nearest mark it has, else the base letter.
        FitCase{"DoubleAcute", "Ő ő Ű ű", "\x99 \x94 \x9A \x81", "ŐőŰű"},
        FitCase{"Stroke", "Łódź",
                "L\xA2"
                "dz",
                "Łź"},
        FitCase{"Caron", "Čapek žena", "Capek zena", "Čž"},
        FitCase{"CommaBelow", "Ștefan Țuțea", "Stefan Tutea", "ȘȚț"},
        FitCase{"GraveForAcute", "È Á", "\x90 A", "ÈÁ"},
        FitCase{"CapitalDiaeresis", "Ÿ Ë", "Y E", "ŸË"},
        FitCase{"Ligatures", "Œuvre œil ĳs", "OEuvre oeil ijs", "Œœĳ"},
        FitCase{"SlashedO", "Ø ø", "O o", "Øø"}, FitCase{"TwoMarks", "ǘ Ǻ", "\x81 \x8F", "ǘǺ"},
        FitCase{"Vietnamese", "Nguyễn", "Nguy\x88n", "ễ"},
        // Decomposed text: a mark that makes a letter of 437 with its base is that letter.
        FitCase{"CombiningExact", "Jose\u0301", "Jos\x82", ""},
        FitCase{"CombiningNearest", "o\u030B", "\x94", "ő"},
        FitCase{"CombiningDropped", "q\u0301x", "qx", "\u0301"},
        // Punctuation and signs.
        FitCase{"Quotes", "‘a’ ‚b‛ “c” „d″", "'a' 'b' \"c\" \"d\"", "‘’‚‛“”„″"},
        FitCase{"Dashes", "1–2—3―4−5", "1-2-3-4-5", "–—―−"},
        FitCase{"Ellipsis", "wait…", "wait...", "…"},
        FitCase{"Angles", "‹a› «b»",
                "<a> \xAE"
                "b\xAF",
                "‹›"},
        FitCase{"Signs", "5 € ™ © ®", "5 EUR TM (C) (R)", "€™©®"},
        FitCase{"Spaces", "a\u2003b\u202Fc\u3000d", "a b c d", "\u2003\u202F\u3000"},
        FitCase{"Invisible", "in\u00ADter\u200Bna\uFEFFl", "internal", "\u00AD\u200B\uFEFF"},
        FitCase{"Fullwidth", "ＡＢ１", "AB1", "ＡＢ１"},
        FitCase{"Fractions", "⅓ ¾", "1/3 3/4", "⅓¾"},
        // Other scripts.
        FitCase{"Cyrillic", "Щукин Юрий", "Shchukin Yuriy", "ЩукинЮрй"},
        FitCase{"GreekTransliterated", "Λάμδα", "L\xE0\xE6\xEB\xE0", "Λάμ"},
        FitCase{"Unknown", "中文 😀", "?? ?", "中文😀"},
        // Control characters become blanks and are listed; tab too. DEL is byte 127.
        FitCase{"Controls",
                "a\tb\nc\x01"
                "d\x7F"
                "e\u0085",
                "a b c d\x7F"
                "e ",
                "\t\n\x01\u0085"},
        // Invalid UTF-8: one "?" per broken sequence, listed as U+FFFD.
        FitCase{"LoneContinuation",
                "a\x80"
                "b",
                "a?b", "\uFFFD"},
        FitCase{"TruncatedSequence",
                "a\xE2\x82"
                "b",
                "a?b", "\uFFFD"},
        FitCase{"Overlong", "\xC0\xAF", "??", "\uFFFD"},
        FitCase{"Surrogate", "\xED\xA0\x80", "???", "\uFFFD"},
        FitCase{"AboveUnicode", "\xF4\x90\x80\x80", "????", "\uFFFD"},
        FitCase{"TruncatedAtEnd", "ab\xF0\x9F", "ab?", "\uFFFD"},
        FitCase{"ReplacementCharacterItself", "\uFFFD\x80", "??", "\uFFFD"}),
    [](const testing::TestParamInfo<FitCase>& param) { return std::string(param.param.Name); });

TEST(CharacterFit, EveryByteComesBackFromItsUnicode) {
    std::string bytes;
    for (int code = 1; code < 256; ++code) bytes.push_back(static_cast<char>(code));
    const FittedText fitted = FitToCp437(Cp437ToUtf8(bytes), bytes.size());
    EXPECT_EQ(fitted.Bytes, bytes);
    EXPECT_EQ(fitted.Replaced, "");
    EXPECT_FALSE(fitted.Cut);
}

// Byte 0 reads as a blank and comes back as one.
TEST(CharacterFit, ByteZeroComesBackAsABlank) {
    const FittedText fitted = FitToCp437(Cp437ToUtf8(std::string("a\0b", 3)), Unlimited);
    EXPECT_EQ(fitted.Bytes, "a b");
    EXPECT_EQ(FitToCp437(std::string_view("a\0b", 3), Unlimited).Bytes, "a b");
}

TEST(CharacterFit, CutsAtTheCapacity) {
    const FittedText fitted = FitToCp437("Müllerstraße", 6);
    EXPECT_EQ(fitted.Bytes, "M\x81ller");
    EXPECT_TRUE(fitted.Cut);
    const FittedText exact = FitToCp437("Müller", 6);
    EXPECT_EQ(exact.Bytes, "M\x81ller");
    EXPECT_FALSE(exact.Cut);
    EXPECT_TRUE(FitToCp437("ab", 0).Cut);
    EXPECT_FALSE(FitToCp437("", 0).Cut);
}

// A nearest form of several bytes is left out whole rather than cut part way, and what lies
// beyond the cut is not listed.
TEST(CharacterFit, CutNeverSplitsOneCharactersForm) {
    const FittedText fitted = FitToCp437("12 € ©", 5);
    EXPECT_EQ(fitted.Bytes, "12 ");
    EXPECT_EQ(fitted.Replaced, "");
    EXPECT_TRUE(fitted.Cut);
    const FittedText fits = FitToCp437("12 € ©", 6);
    EXPECT_EQ(fits.Bytes, "12 EUR");
    EXPECT_EQ(fits.Replaced, "€");
}

// Characters left out as nothing do not count towards the capacity, nor make a cut.
TEST(CharacterFit, InvisibleCharactersAfterAFullFieldAreNoCut) {
    const FittedText fitted = FitToCp437("abc\u200B\u00AD", 3);
    EXPECT_EQ(fitted.Bytes, "abc");
    EXPECT_FALSE(fitted.Cut);
}

TEST(CharacterFit, ListsEachCharacterOnceInOrderOfFirstAppearance) {
    const FittedText fitted = FitToCp437("€ ő € ő … \x80 \xFF", Unlimited);
    EXPECT_EQ(fitted.Replaced, "€ő…\uFFFD");
}

TEST(CharacterFit, LongTextsAreFittedWhole) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "Ő\xE2";
    const FittedText fitted = FitToCp437(text, text.size());
    EXPECT_EQ(fitted.Bytes.size(), 200000u);
    EXPECT_EQ(fitted.Replaced, "Ő\uFFFD");
}

} // namespace
