// One line per observable effect (beeps, pauses, printer and serial traffic), for scripted
// runs; nothing is written unless a trace file was opened.
#pragma once
#include <string>
#include <string_view>

// Opens the trace file, replacing one that is there; false when it cannot be written.
bool OpenTraceFile(const std::string& path);
void TraceLine(std::string_view line);
// Bytes as a trace shows them: printable ASCII as is, \\ \r \n, others as \xHH.
std::string TraceText(std::string_view bytes);
