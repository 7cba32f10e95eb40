#include "text/CodePage437.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage437, EveryByteHasItsOwnPoint) {
    EXPECT_EQ(UnicodeToCp437(0), 0);
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(UnicodeToCp437(Cp437Unicode[code]), code) << code;
}

// Look-alikes (beta for the sharp s, the ohm sign for omega) are nearest forms of the fit, not
// bytes of the code page, so that an import reports them.
TEST(CodePage437, CharactersItLacksHaveNoByte) {
    for (char32_t point : {U'\u20AC', U'\u03B2', U'\u2126', U'\u00D8', U'\uFFFD', U'\U0001F600'})
        EXPECT_EQ(UnicodeToCp437(point), -1) << static_cast<unsigned>(point);
}

TEST(CodePage437, BytesComeOutAsTheirCharacters) {
    EXPECT_EQ(Cp437ToUtf8("\x82\xB3"), "\u00E9\u2502");
    EXPECT_EQ(Cp437ToUtf8(std::string("a\0\x01\x7F", 4)), "a \u263A\x7F");
    EXPECT_EQ(Cp437ToUtf8("Tab\t"), "Tab\u25CB");
}

} // namespace
