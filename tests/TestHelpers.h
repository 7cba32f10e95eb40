// Helpers that several test files share.
#pragma once
#include <gtest/gtest.h>

#include <string>

// Names each case of a value-parameterised suite after its Name field.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.Name;
    }
};

// A 1582-byte record of the note, journal, appointment and list files: the title, and the text
// from the given Body position on (Body follows the length byte and 80 title characters).
inline std::string NoteRecordWith(const std::string& title, const std::string& text = "",
                                  std::size_t at = 1) {
    std::string record(1582, '\0');
    record[0] = static_cast<char>(title.size());
    record.replace(1, title.size(), title);
    record.replace(81 + at, text.size(), text);
    return record;
}

// A settings file with the usual colours and ports and the given display option.
inline std::string ConfigWithDisplayOption(int option) {
    return "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n" +
           std::to_string(option) + "\r\n";
}

// The text written the given number of times, such as Repeat("key Down\n", 5) for five presses.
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
