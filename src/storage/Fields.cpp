/*
 * Turns fields into tab-separated lines and back, and seals a text with a hash line at its end.
 * Lines must be split before their fields are unescaped: an escaped field holds no raw tab or line
 * end, so each tab left in a line is a separator.
 */
#include "storage/Fields.h"

#include "text/Ascii.h"
#include "text/TextHash.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* EndWord = "end";
constexpr std::size_t MostRecordDigits = 18; // past any record a data file can hold

} // namespace

std::string EscapedField(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UnescapedField(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text: "%09" gives a tab, while "%4" at the end stays as
        // it stands.
        if (text[i] == '%' && i + 2 < text.size() && IsAsciiHexDigit(text[i + 1]) &&
            IsAsciiHexDigit(text[i + 2])) {
            out += static_cast<char>(
                std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> SplitFields(std::string_view line) {
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        // An empty line gives one empty field, and a tab at the end adds an empty last one.
        fields.emplace_back(line.substr(at, tab == std::string_view::npos ? tab : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

bool ReadRecordNumber(std::string_view text, int64_t& value) {
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so atoll cannot overflow.
    if (text.empty() || text.size() > MostRecordDigits ||
        !std::all_of(text.begin(), text.end(), IsAsciiDigit))
        return false;
    value = std::atoll(std::string(text).c_str());
    return true;
}

std::string EndLineOf(uint64_t hashOfAllBefore) {
    return std::string(EndWord) + "\t" + HexOf(hashOfAllBefore) + "\n";
}

bool EndsWithItsHash(std::string_view text, std::size_t& at) {
    if (text.size() < 2 || text.back() != '\n') return false;
    // Starts before the final line end, so it finds the one that closes the previous line.
    const std::size_t lineEnd = text.rfind('\n', text.size() - 2);
    at = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    return text.substr(at) == EndLineOf(TextHash(text.substr(0, at)));
}
