// Helpers that several test files share.
#pragma once
#include "Headless.h"
#include "pc/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Names each case of a value-parameterised suite after its Name field.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.Name;
    }
};

// The text written the given number of times, such as Repeat("key Down\n", 5) for five presses.
// A file of tests/fixtures, whole (a missing one fails the test).
inline std::string FixtureText(const std::string& relative) {
    std::ifstream in(std::filesystem::path(FIXTURE_DIR) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good()) << relative;
    return text.str();
}

// Text as the bytes of UTF-16, little-endian, as Windows writes it.
inline std::string Utf16Le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

inline std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) repeated += text;
    return repeated;
}

// How many newline-ended lines of the text are exactly the given line.
inline int CountLines(const std::string& text, const std::string& line) {
    int count = 0;
    std::size_t at = 0;
    while ((at = text.find(line + "\n", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') ++count;
        at += line.size();
    }
    return count;
}

// How many beeps a headless trace records.
inline int Beeps(const std::string& trace) {
    return CountLines(trace, "beep");
}

// A 1582-byte note, journal, appointment or list record: the title, and text from Body[at] on.
inline std::string NoteRecordWith(const std::string& title, const std::string& text = "",
                                  std::size_t at = 1) {
    std::string record(1582, '\0');
    record[0] = static_cast<char>(title.size());
    record.replace(1, title.size(), title);
    record.replace(81 + at, text.size(), text); // Body follows the 80 title characters
    return record;
}

// A settings file with the usual colours and ports and the given display option.
inline std::string ConfigWithDisplayOption(int option) {
    return "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n" +
           std::to_string(option) + "\r\n";
}

// A copy of the framebuffer, to compare one drawing with another.
inline std::vector<uint8_t> FramebufferCopy() {
    return {&Framebuffer[0][0], &Framebuffer[0][0] + sizeof Framebuffer};
}

// How many pixels of the region (x1, y1)-(x2, y2) differ between a screenshot and the framebuffer.
inline int PixelsUnlikeFramebuffer(const std::string& shot, int x1, int y1, int x2, int y2) {
    int differing = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (PpmPixel(shot, x, y) != Framebuffer[y][x]) ++differing;
    return differing;
}
