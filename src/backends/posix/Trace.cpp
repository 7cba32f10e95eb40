/*
 * Keeps two optional text records of a scripted run, a trace and a log of file changes. Each stays
 * off, its line writer returning at once, until its open call succeeds. Both write through one
 * helper that ends the program when a line cannot be written out.
 */
#include "host/Trace.h"

#include "host/Host.h"

#include <cstdint>
#include <cstdio>

namespace {

FILE* TraceFile = nullptr;          // open while a scripted run traces
FILE* WriteLogFile = nullptr;       // open while a scripted run logs its file changes
constexpr int ExitTraceFailed = 74; // the trace could not be written (sysexits' EX_IOERR)

// A scripted run whose record of effects cannot be written has failed: it ends at once.
void WriteOrFail(FILE* file, const std::string& text, const char* what) {
    // fwrite may only fill the buffer, so a full disk can first show at the flush.
    if (std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0)
        return;
    std::fprintf(stderr, "paperlantern-headless: cannot write the %s\n", what);
    HostExit(ExitTraceFailed);
}

} // namespace

bool OpenTraceFile(const std::string& path) {
    TraceFile = std::fopen(path.c_str(), "w");
    return TraceFile != nullptr;
}

void TraceLine(std::string_view line) {
    if (TraceFile == nullptr) return;
    WriteOrFail(TraceFile, std::string(line) + '\n', "trace");
}

bool OpenWriteLog(const std::string& path) {
    WriteLogFile = std::fopen(path.c_str(), "w");
    return WriteLogFile != nullptr;
}

// Bytes 1F A0 written at offset 16 of a.dat give "write a.dat 16 1fa0"; a replace has no offset,
// and other changes end after the name.
void LogFileChange(std::string_view change, std::string_view name, uint64_t offset,
                   std::string_view bytes) {
    if (WriteLogFile == nullptr) return;
    std::string line(change);
    line += ' ';
    line += name;
    if (change == "write") line += ' ' + std::to_string(offset);
    if (change == "write" || change == "replace") {
        line += ' ';
        static const char Hex[] = "0123456789abcdef";
        for (char c : bytes) {
            // Plain char may be signed: without the cast, byte E9 could index Hex below zero.
            const auto code = static_cast<uint8_t>(c);
            line += Hex[code >> 4];
            line += Hex[code & 15];
        }
    }
    line += '\n';
    WriteOrFail(WriteLogFile, line, "write log");
}

std::string TraceText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto code = static_cast<uint8_t>(c);
        // Doubled, so that a real backslash followed by x07 differs from the escape of byte 07.
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (code < 32 || code > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", code);
            out += hex;
        } else {
            out.push_back(c);
        }
    }
    return out;
}
