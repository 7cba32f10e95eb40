#include "text/CharacterFit.h"
#include "text/CharacterFitInternal.h"
#include "text/CodePage437.h"
#include "text/Decompositions.h"
#include "text/Utf8.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr char32_t Delete = 0x7F;
constexpr char32_t FirstC1Control = 0x80, LastC1Control = 0x9F;
constexpr char Blank = ' ';
constexpr std::string_view Unknown = "?";
constexpr int PointBits = 32;
constexpr char32_t StrokeOverlay = 0x0338; // the combining long solidus overlay

bool IsCombiningMark(char32_t point) {
    return (point >= 0x0300 && point <= 0x036F) || (point >= 0x1AB0 && point <= 0x1AFF) ||
           (point >= 0x1DC0 && point <= 0x1DFF) || (point >= 0x20D0 && point <= 0x20FF) ||
           (point >= 0xFE20 && point <= 0xFE2F);
}

// U+007F is no control here: our own exports write it for byte 127 (the house glyph).
bool IsControl(char32_t point) {
    return point < 0x20 || (point >= FirstC1Control && point <= LastC1Control);
}

std::uint64_t PairKey(char32_t base, char32_t mark) {
    return (static_cast<std::uint64_t>(base) << PointBits) | mark;
}

struct Tables {
    std::unordered_map<char32_t, const CanonicalDecomposition*> Canonical;
    std::unordered_map<std::uint64_t, char32_t> Composed; // base and mark to the letter
    std::unordered_map<char32_t, std::span<const char32_t>> Compatibility;
    std::unordered_map<char32_t, std::string_view> Nearest;
};

const Tables& TheTables() {
    static const Tables tables = [] {
        Tables built;
        for (const CanonicalDecomposition& d : CanonicalDecompositions) {
            built.Canonical.emplace(d.Point, &d);
            if (d.Mark != 0) built.Composed.emplace(PairKey(d.Base, d.Mark), d.Point);
        }
        for (const CompatibilityDecomposition& d : CompatibilityDecompositions)
            built.Compatibility.emplace(d.Point, CompatibilityParts.subspan(d.First, d.Count));
        for (const NearestForm& form : NearestForms) built.Nearest.emplace(form.Point, form.Bytes);
        return built;
    }();
    return tables;
}

// The code points of a text, each combining mark folded into the letter before it where
// Unicode has the two as one letter (text from some systems comes decomposed).
std::vector<char32_t> ComposedPoints(std::string_view utf8) {
    std::vector<char32_t> points;
    points.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const Utf8Character character = DecodeUtf8(utf8, i);
        i += character.Length;
        const char32_t point = character.Point;
        if (IsCombiningMark(point) && !points.empty()) {
            const Tables& tables = TheTables();
            auto composed = tables.Composed.find(PairKey(points.back(), point));
            if (composed != tables.Composed.end()) {
                points.back() = composed->second;
                continue;
            }
        }
        points.push_back(point);
    }
    return points;
}

enum class Fit : std::uint8_t { Exact, Nearest, None };

struct Piece {
    std::string Bytes;
    Fit Kind = Fit::None;
};

Piece FitPoint(char32_t point);

// A letter with a mark 437 lacks: the same letter with a mark that stands in for it, else the
// base's own form (itself perhaps precomposed).
Piece FitCanonical(const CanonicalDecomposition& d) {
    const Tables& tables = TheTables();
    // A sign struck through is its negation (not less-than, not an element of): the sign
    // itself would say the opposite.
    if (d.Mark == StrokeOverlay) return {std::string(Unknown), Fit::None};
    for (const MarkSubstitute& substitute : MarkSubstitutes) {
        if (substitute.Mark != d.Mark) continue;
        auto other = tables.Composed.find(PairKey(d.Base, substitute.Substitute));
        if (other == tables.Composed.end()) continue;
        const int code = UnicodeToCp437(other->second);
        if (code >= 0) return {std::string(1, static_cast<char>(code)), Fit::Nearest};
    }
    Piece base = FitPoint(d.Base);
    if (base.Kind == Fit::Exact) base.Kind = Fit::Nearest;
    return base;
}

// A plainer form: the forms of its points one after another, when every one has a form.
Piece FitCompatibility(std::span<const char32_t> parts) {
    Piece whole{std::string(), Fit::Nearest};
    for (char32_t part : parts) {
        const Piece piece = FitPoint(part);
        if (piece.Kind == Fit::None) return {std::string(Unknown), Fit::None};
        whole.Bytes += piece.Bytes;
    }
    return whole;
}

// One code point in code page 437: its own byte, else its nearest form, else "?". The tables
// are made at the first character the code page lacks, so a program that never meets one
// spends no memory on them.
Piece FitPoint(char32_t point) {
    if (IsControl(point)) return {std::string(1, Blank), Fit::Nearest};
    if (point <= Delete) return {std::string(1, static_cast<char>(point)), Fit::Exact};
    if (const int code = UnicodeToCp437(point); code >= 0)
        return {std::string(1, static_cast<char>(code)), Fit::Exact};
    const Tables& tables = TheTables();
    if (auto nearest = tables.Nearest.find(point); nearest != tables.Nearest.end())
        return {std::string(nearest->second), Fit::Nearest};
    if (auto canonical = tables.Canonical.find(point); canonical != tables.Canonical.end())
        return FitCanonical(*canonical->second);
    if (auto plainer = tables.Compatibility.find(point); plainer != tables.Compatibility.end())
        return FitCompatibility(plainer->second);
    if (IsCombiningMark(point)) return {std::string(), Fit::Nearest};
    return {std::string(Unknown), Fit::None};
}

} // namespace

FittedText FitToCp437(std::string_view utf8, std::size_t capacity) {
    FittedText fitted;
    std::unordered_set<char32_t> listed;
    for (char32_t point : ComposedPoints(utf8)) {
        const Piece piece = FitPoint(point);
        if (fitted.Bytes.size() + piece.Bytes.size() > capacity) {
            fitted.Cut = true;
            break;
        }
        fitted.Bytes += piece.Bytes;
        if (piece.Kind != Fit::Exact && listed.insert(point).second)
            AppendUtf8(fitted.Replaced, point);
    }
    return fitted;
}

std::vector<TypedCharacter> FitTyped(std::string_view utf8) {
    std::vector<TypedCharacter> typed;
    for (char32_t point : ComposedPoints(utf8)) {
        if (point <= Delete) {
            typed.push_back({std::string(1, static_cast<char>(point)), false});
            continue;
        }
        Piece piece = FitPoint(point);
        if (piece.Kind == Fit::None)
            typed.push_back({std::string(), true});
        else
            typed.push_back({std::move(piece.Bytes), false});
    }
    return typed;
}
