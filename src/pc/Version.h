// The program's name and version, as its screens and its window title show them.
#pragma once
#include <string_view>

constexpr std::string_view VersionBanner = "PAPERLANTERN 9.1";
static_assert(VersionBanner.substr(VersionBanner.find(' ') + 1) == PAPERLANTERN_VERSION,
              "the banner shows the version the build is made for");
