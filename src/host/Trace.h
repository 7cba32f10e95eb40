// One line per observable effect (beeps, pauses, messages, printer and serial traffic), for
// scripted runs; nothing is written unless a trace file was opened.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Opens the trace file, replacing one that is there; false when it cannot be written.
bool OpenTraceFile(const std::string& path);
void TraceLine(std::string_view line);
// The write log of a scripted run: one line per change the file layer makes, "create NAME",
// "write NAME OFFSET HEX", "replace NAME HEX" or "erase NAME", so that a test can rebuild every
// state the files passed through. Nothing is written unless the log was opened.
bool OpenWriteLog(const std::string& path);
void LogFileChange(std::string_view change, std::string_view name, uint64_t offset,
                   std::string_view bytes);

// Bytes as a trace shows them: printable ASCII as is, \\ \r \n, others as \xHH.
std::string TraceText(std::string_view bytes);
