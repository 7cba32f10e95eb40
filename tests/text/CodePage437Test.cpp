#include "text/CodePage437.h"
#include "text/CodePage437Internal.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage437, SymbolsAndLettersConvertBothWays) {
    EXPECT_EQ(Utf8ToCp437("\u263A\u2190\u00E9\u00DF\u03B2\u2302"),
              std::string("\x01\x1B\x82\xE1\xE1\x7F"));
    EXPECT_EQ(Utf8ToCp437("a\xE2\x82\xAC"
                          "b"),
              "ab"); // the euro sign has no byte
    EXPECT_EQ(Cp437ToUtf8("\x82\xB3"), "\u00E9\u2502");
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(UnicodeToCp437(Cp437Unicode[code]), code) << code;
}

} // namespace
