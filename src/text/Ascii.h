// ASCII text as the open formats' names, keys and parameters use it: the case of the 26
// letters only (every other byte, UTF-8 included, stays as it is), blanks of space and tab.
// A plain starts_with and ends_with are std::string_view's own.
#pragma once
#include <string>
#include <string_view>
#include <vector>

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsAsciiHexDigit(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EndsWithNoCase(std::string_view text, std::string_view end);

// Without the blanks at both ends, or at the end only.
std::string_view TrimBlanks(std::string_view text);
std::string_view TrimBlanksAtEnd(std::string_view text);

// The pieces between the separators: one more than there are separators.
std::vector<std::string_view> SplitAt(std::string_view text, char separator);
// The lines of a text, with CR LF, LF or a lone CR between them; one more than line ends.
std::vector<std::string_view> SplitLines(std::string_view text);
