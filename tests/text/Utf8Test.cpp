/*
 * Checks decoding, encoding and byte classification of UTF-8. A table feeds single sequences,
 * well-formed and broken, to the decoder at offset 0; a loop then sends each encodable point
 * through AppendUtf8 and back through DecodeUtf8. Points that have no encoding are tested
 * separately, since they come back as U+FFFD.
 */
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DecodeCase {
    const char* Name;
    std::string Text;
    char32_t Point;
    // For broken input this is how many bytes the U+FFFD stands for, and so how far a caller steps
    // before decoding again.
    std::size_t Length;
    bool WellFormed;
};

class DecodeCases : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, GiveThePointAndHowManyBytesItTakes) {
    const DecodeCase& c = GetParam();
    const Utf8Character character = DecodeUtf8(c.Text, 0);
    EXPECT_EQ(character.Point, c.Point);
    EXPECT_EQ(character.Length, c.Length);
    EXPECT_EQ(character.WellFormed, c.WellFormed);
}

// The second byte decides several broken rows: E0 needs A0 to BF, ED needs 80 to 9F and F4 needs
// 80 to 8F after it, so the lead alone is replaced. E2 82 could still have begun a character, so
// both bytes go together and Length is 2.
INSTANTIATE_TEST_SUITE_P(
    Utf8, DecodeCases,
    testing::Values(
        DecodeCase{"Ascii", "A", 'A', 1, true}, DecodeCase{"Nul", std::string(1, '\0'), 0, 1, true},
        DecodeCase{"TwoBytes", "\xC3\xA9", 0xE9, 2, true},
        DecodeCase{"ThreeBytes", "\xE2\x82\xAC", 0x20AC, 3, true},
        DecodeCase{"FourBytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
        DecodeCase{"LastPoint", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        DecodeCase{"OnlyTheFirstCharacter", "\xC3\xA9z", 0xE9, 2, true},
        // Ill-formed: U+FFFD over the longest beginning a well-formed sequence could have.
        DecodeCase{"LoneContinuation", "\x80z", 0xFFFD, 1, false},
        DecodeCase{"OverlongLead", "\xC0\xAF", 0xFFFD, 1, false},
        DecodeCase{"OverlongThree", "\xE0\x80\x80", 0xFFFD, 1, false},
        DecodeCase{"Surrogate", "\xED\xA0\x80", 0xFFFD, 1, false},
        DecodeCase{"AboveUnicode", "\xF4\x90\x80\x80", 0xFFFD, 1, false},
        DecodeCase{"NoLeadAtAll", "\xF5\x80", 0xFFFD, 1, false},
        DecodeCase{"CutByTheEnd", "\xF0\x9F\x98", 0xFFFD, 3, false},
        DecodeCase{"CutByAnAsciiByte", "\xE2\x82z", 0xFFFD, 2, false},
        DecodeCase{"CutByANewLead", "\xE2\xC3\xA9", 0xFFFD, 1, false}),
    [](const testing::TestParamInfo<DecodeCase>& param) { return std::string(param.param.Name); });

TEST(Utf8, EveryPointComesBackFromItsEncoding) {
    for (char32_t point = 0; point <= 0x10FFFF; ++point) {
        // Surrogates have no UTF-8 form and would come back as U+FFFD, not as themselves.
        if (point >= 0xD800 && point <= 0xDFFF) continue;
        std::string text;
        AppendUtf8(text, point);
        const Utf8Character back = DecodeUtf8(text, 0);
        // ASSERT stops at the first bad point; EXPECT could report more than a million.
        ASSERT_TRUE(back.WellFormed) << std::hex << static_cast<unsigned>(point);
        ASSERT_EQ(back.Point, point) << std::hex << static_cast<unsigned>(point);
        ASSERT_EQ(back.Length, text.size()) << std::hex << static_cast<unsigned>(point);
        const std::size_t expected = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        ASSERT_EQ(text.size(), expected) << std::hex << static_cast<unsigned>(point);
    }
}

TEST(Utf8, PointsWithoutAFormAreWrittenAsTheReplacementCharacter) {
    // Both ends of the surrogate range, and the first value past 0x10FFFF.
    for (char32_t point : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
        std::string text;
        AppendUtf8(text, point);
        EXPECT_EQ(text, "\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(point);
    }
}

TEST(Utf8, ContinuationBytesAreTold) {
    EXPECT_TRUE(IsUtf8Continuation('\x80'));
    EXPECT_TRUE(IsUtf8Continuation('\xBF'));
    EXPECT_FALSE(IsUtf8Continuation('\xC3'));
    EXPECT_FALSE(IsUtf8Continuation('z'));
}

} // namespace
