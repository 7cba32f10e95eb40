// Phone books built byte for byte for the phone book's end-to-end tests, and a check of
// 8x8 text in a screenshot.
#pragma once
#include "Headless.h"
#include "pc/Glyphs.h"
#include "storage/PhoneFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace phonefixture {

// Opens the phone book from the main screen.
inline const std::string OpenBook = "key p\n";

inline PhoneRecord Entry(const std::string& name, const std::string& phone = "",
                         const std::string& street = "") {
    PhoneRecord record{};
    SetText(record.Name, name);
    SetText(record.Phone, phone);
    SetText(record.Street, street);
    return record;
}

// A full entry: every one of the twelve texts filled, each distinct.
inline PhoneRecord FullEntry(const std::string& tag) {
    PhoneRecord record = Entry(tag + "-name", tag + "-phone", tag + "-street");
    SetText(record.City, tag + "-city");
    SetText(record.State, tag + "-state");
    SetText(record.Zip, tag + "-zip");
    for (int i = 0; i < 6; ++i) SetText(record.NoteLines[i], tag + "-note" + std::to_string(i + 1));
    return record;
}

inline std::string BookBytes(const std::vector<PhoneRecord>& records) {
    std::string bytes(records.size() * sizeof(PhoneRecord), '\0');
    if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

inline std::string RecordBytes(const PhoneRecord& record) {
    return BookBytes({record});
}

inline std::string RecordBytesAt(const std::string& file, std::size_t n) {
    return file.substr(n * sizeof(PhoneRecord), sizeof(PhoneRecord));
}

inline PhoneRecord RecordAt(const std::string& file, std::size_t n) {
    PhoneRecord record{};
    std::string bytes = RecordBytesAt(file, n);
    if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

inline std::size_t RecordsIn(const std::string& file) {
    return file.size() / sizeof(PhoneRecord);
}

// True when the 8x8 text stands at (x, y) in colour and nothing else of that colour lies
// inside the cells of its visible characters.
inline bool ShowsText(const std::string& ppm, int x, int y, const std::string& text, int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const uint8_t* glyph = Glyph8x8[static_cast<uint8_t>(text[i])];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                int px = x + 8 * static_cast<int>(i) + col;
                bool set = (glyph[row] & (0x80 >> col)) != 0;
                if ((PpmPixel(ppm, px, y + row) == colour) != set) return false;
            }
    }
    return true;
}

// True when every pixel of the 8x8 text at (x, y) has the colour, whatever surrounds it.
inline bool DrawsText(const std::string& ppm, int x, int y, const std::string& text, int colour) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = Glyph8x8[static_cast<uint8_t>(text[i])];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if ((glyph[row] & (0x80 >> col)) != 0 &&
                    PpmPixel(ppm, x + 8 * static_cast<int>(i) + col, y + row) != colour)
                    return false;
    }
    return true;
}

} // namespace phonefixture
