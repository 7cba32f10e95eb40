// Unicode's decompositions of the characters the fit may meet, made at build time from the
// system's Unicode data (tools/DecompositionGen.cpp), for the character fit and the folding
// that searches compare by.
#pragma once
#include <cstdint>
#include <span>

// A letter as its base and one combining mark (U+01D8 is u-diaeresis with acute), or a
// character as the one it is another code point of (Mark 0: the ohm sign is omega).
struct CanonicalDecomposition {
    char32_t Point, Base, Mark;
};

// A character as a plainer form of the same text: a ligature as its letters, a fraction as
// digits and a fraction slash, a bold, circled or full-width letter as the letter.
struct CompatibilityDecomposition {
    char32_t Point;
    std::uint16_t First; // of its points in CompatibilityParts
    std::uint8_t Count;
};

extern const std::span<const CanonicalDecomposition> CanonicalDecompositions;         // by point
extern const std::span<const CompatibilityDecomposition> CompatibilityDecompositions; // by point
extern const std::span<const char32_t> CompatibilityParts; // every row's points, one after another
