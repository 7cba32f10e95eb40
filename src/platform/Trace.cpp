/*
 * Escapes bytes so that a control byte can't split or garble a trace line; doubling the backslash
 * keeps escapes distinct from literal text.
 */
#include "platform/Trace.h"

#include <cstdint>
#include <cstdio>

std::string TraceText(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        // char may be signed: 0xE9 must count as 233, not -23.
        auto code = static_cast<uint8_t>(c);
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
