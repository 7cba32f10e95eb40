// Text compared as a reader compares it: without regard to case or accents. Both sides are
// folded into code page 437 bytes: a letter with marks as its base letter, capitals as small
// ones, sharp s and the ae ligature as their two letters; every other byte (box drawing, signs)
// stays itself, so it matches only itself.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folded form of a text typed by the user (UTF-8): each character as an import fits it into
// code page 437 (a letter 437 lacks as its nearest form), then folded. None when a character has
// no form at all: such a text matches nothing in the data.
std::optional<std::string> FoldedNeedle(std::string_view utf8);

// Where a folded needle occurs in a text of code page 437 bytes, left to right and not
// overlapping: each as the characters [Begin, End) of the text (a match that takes one letter of
// an "ss" that a sharp s folded into marks the whole sharp s).
struct FoldedMatch {
    std::size_t Begin, End;
};
std::vector<FoldedMatch> FindFolded(std::string_view cp437, std::string_view needle);
