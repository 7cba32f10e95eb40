#include "text/Folding.h"

#include "text/CharacterFit.h"
#include "text/CodePage437.h"
#include "text/Decompositions.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

constexpr int Bytes = 256;
constexpr std::size_t LongestFold = 2; // "ss", "ae"

// Folds Unicode's decompositions do not give: letters that are two letters, and the capitals of
// the Greek small letters code page 437 also has.
struct OwnFold {
    char32_t Point;
    std::string_view Folded; // code page 437
};
constexpr OwnFold OwnFolds[] = {
    {0x00DF, "ss"},   // LATIN SMALL LETTER SHARP S
    {0x00C6, "ae"},   // LATIN CAPITAL LETTER AE
    {0x00E6, "ae"},   // LATIN SMALL LETTER AE
    {0x03A3, "\xE5"}, // GREEK CAPITAL LETTER SIGMA as the small sigma
    {0x03A6, "\xED"}, // GREEK CAPITAL LETTER PHI as the small phi
};

// The letter a point is with its marks taken off, all the way down.
char32_t BaseOf(char32_t point) {
    for (;;) {
        const auto found = std::lower_bound(
            CanonicalDecompositions.begin(), CanonicalDecompositions.end(), point,
            [](const CanonicalDecomposition& d, char32_t p) { return d.Point < p; });
        if (found == CanonicalDecompositions.end() || found->Point != point) return point;
        point = found->Base;
    }
}

struct Fold {
    std::array<char, LongestFold> Bytes;
    std::uint8_t Length;
};

// Each code page 437 byte's folded bytes, made once from its Unicode point.
const std::array<Fold, Bytes>& Folds() {
    static const std::array<Fold, Bytes> folds = [] {
        std::array<Fold, Bytes> built{};
        for (int b = 0; b < Bytes; ++b) {
            Fold& fold = built[static_cast<std::size_t>(b)];
            const char32_t point = Cp437Unicode[b];
            const auto own = std::find_if(std::begin(OwnFolds), std::end(OwnFolds),
                                          [&](const OwnFold& f) { return f.Point == point; });
            if (own != std::end(OwnFolds)) {
                std::copy(own->Folded.begin(), own->Folded.end(), fold.Bytes.begin());
                fold.Length = static_cast<std::uint8_t>(own->Folded.size());
                continue;
            }
            const char32_t base = BaseOf(point);
            int byte = base == point ? b : UnicodeToCp437(base);
            if (byte < 0) byte = b;
            if (byte >= 'A' && byte <= 'Z') byte += 'a' - 'A';
            if (b == 0) byte = ' '; // byte 0 shows as a blank
            fold.Bytes[0] = static_cast<char>(byte);
            fold.Length = 1;
        }
        return built;
    }();
    return folds;
}

} // namespace

std::optional<std::string> FoldedNeedle(std::string_view utf8) {
    std::string bytes;
    for (const TypedCharacter& character : FitTyped(utf8)) {
        if (character.Refused) return std::nullopt;
        bytes += character.Bytes;
    }
    std::string folded;
    for (const char byte : bytes) {
        const Fold& fold = Folds()[static_cast<unsigned char>(byte)];
        folded.append(fold.Bytes.data(), fold.Length);
    }
    return folded;
}

std::vector<FoldedMatch> FindFolded(std::string_view cp437, std::string_view needle) {
    std::vector<FoldedMatch> matches;
    if (needle.empty()) return matches;
    const std::array<Fold, Bytes>& folds = Folds();
    // The folded text, kept from call to call: a search folds every line it reads.
    static std::string folded;
    folded.clear();
    for (const char byte : cp437) {
        const Fold& fold = folds[static_cast<unsigned char>(byte)];
        folded.append(fold.Bytes.data(), fold.Length);
    }
    if (folded.find(needle) == std::string::npos) return matches;
    // Most lines hold no match: only a line that does is mapped back to its characters.
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < cp437.size(); ++i)
        from.insert(from.end(), folds[static_cast<unsigned char>(cp437[i])].Length, i);
    for (std::size_t at = folded.find(needle); at != std::string::npos;
         at = folded.find(needle, at + needle.size())) {
        const std::size_t begin = from[at], end = from[at + needle.size() - 1] + 1;
        if (!matches.empty() && begin < matches.back().End)
            matches.back().End = std::max(matches.back().End, end);
        else
            matches.push_back({begin, end});
    }
    return matches;
}
