// Length-prefixed text as records and settings keep it: a length byte and the capacity's
// worth of character bytes of code page 437; bytes past the length carry no meaning.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t Capacity> struct LengthText {
    uint8_t Length;
    char Chars[Capacity];
};

// A stored length above the capacity (a damaged or foreign file) reads as the capacity.
template <std::size_t Capacity> std::string TextOf(const LengthText<Capacity>& text) {
    return std::string(text.Chars, std::min<std::size_t>(text.Length, Capacity));
}

// Stores at most Capacity characters; the bytes past the new length are left as they are.
template <std::size_t Capacity> void SetText(LengthText<Capacity>& text, std::string_view value) {
    std::size_t n = std::min(value.size(), Capacity);
    std::memcpy(text.Chars, value.data(), n);
    text.Length = static_cast<uint8_t>(n);
}
