#include "storage/Settings.h"

#include <gtest/gtest.h>

namespace {

const char* DefaultText =
    "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n";

} // namespace

TEST(Settings, DefaultsFileIsTheFifteenLines) {
    SetDefaultConfig();
    EXPECT_EQ(ConfigText(), DefaultText);
}
