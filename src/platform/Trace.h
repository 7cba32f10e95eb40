// One line per observable effect, for scripted runs; nothing when tracing is off.
#pragma once
#include <string_view>

void TraceLine(std::string_view line);
