// One line per observable effect, for scripted runs; nothing when tracing is off.
#pragma once
#include <string>
#include <string_view>

void TraceLine(std::string_view line);
// Bytes as a trace shows them: printable ASCII as is, \\ \r \n, others as \xHH.
std::string TraceText(std::string_view bytes);
