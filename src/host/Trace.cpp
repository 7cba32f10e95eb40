/*
 * Writes lines to one process-wide trace stream, silent while it is null, and escapes raw bytes so
 * they fit on one line.
 */
#include "host/Trace.h"

#include <cstdint>
#include <cstdio>

namespace {

FILE* TraceFile = nullptr; // open while a scripted run traces

} // namespace

bool OpenTraceFile(const std::string& path) {
    TraceFile = std::fopen(path.c_str(), "w");
    return TraceFile != nullptr;
}

void TraceLine(std::string_view line) {
    if (TraceFile == nullptr) return;
    std::fwrite(line.data(), 1, line.size(), TraceFile);
    std::fputc('\n', TraceFile);
    // Flushed each time, so a run that is killed keeps its earlier lines.
    std::fflush(TraceFile);
}

std::string TraceText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // Unsigned, so byte E9h prints as \xE9, not sign-extended.
        auto code = static_cast<uint8_t>(c);
        // Doubled, so a literal backslash and r differ from an escaped carriage return.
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
