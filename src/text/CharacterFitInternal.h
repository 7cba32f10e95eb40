// The hand-made tables of the character fit, for the fit and its tests.
#pragma once
#include <span>
#include <string_view>

// A character's nearest form in code page 437 where Unicode's decompositions give none, or
// none as near: letters with strokes and hooks, typographic signs, transliterations.
struct NearestForm {
    char32_t Point;
    std::string_view Bytes; // code page 437
};

// A combining mark that stands in for another when code page 437 lacks the letter with it.
struct MarkSubstitute {
    char32_t Mark, Substitute;
};

extern const std::span<const NearestForm> NearestForms;       // each point once
extern const std::span<const MarkSubstitute> MarkSubstitutes; // the first that gives a byte wins
