// Build tool: Unicode's decompositions, read from the system's UnicodeData.txt, as the tables
// of text/Decompositions.h that the character fit takes nearest forms from.
//
// Left out are the decompositions no fit into code page 437 can use: those into East Asian
// characters (from U+3000 on: ideographs, kana, Hangul), the shaping forms of Arabic letters,
// and the spacing clones of accents (a space with a combining mark), which are no letter.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char FieldSeparator = ';';
constexpr int NameField = 1, DecompositionField = 5;
constexpr char32_t FirstEastAsian = 0x3000;
constexpr char32_t Space = 0x20;
constexpr int HexBase = 16;
constexpr std::size_t MostParts = 255;    // a count fits a byte
constexpr std::size_t MostOffset = 65535; // an offset fits 16 bits
constexpr const char* ShapingForms[] = {"<initial>", "<medial>", "<final>", "<isolated>"};

struct Character {
    std::string Name;
    std::string Tag; // empty for a canonical decomposition
    std::vector<char32_t> Parts;
};

using Table = std::map<char32_t, Character>;

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, FieldSeparator);) fields.push_back(field);
    return fields;
}

// The characters that have a decomposition; false when the file cannot be read or a line is
// not as UnicodeData.txt has it.
bool Read(const char* path, Table& table) try {
    std::ifstream in(path);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> fields = Fields(line);
        if (fields.size() <= DecompositionField) return false;
        if (fields[DecompositionField].empty()) continue;
        Character character{fields[NameField], "", {}};
        std::stringstream parts(fields[DecompositionField]);
        for (std::string part; parts >> part;) {
            if (part.front() == '<') {
                character.Tag = part;
                continue;
            }
            character.Parts.push_back(static_cast<char32_t>(std::stoul(part, nullptr, HexBase)));
        }
        if (character.Parts.empty() || character.Parts.size() > MostParts) return false;
        table[static_cast<char32_t>(std::stoul(fields[0], nullptr, HexBase))] = character;
    }
    return !in.bad();
} catch (const std::logic_error&) { // a code that is no hexadecimal number
    return false;
}

// Whether the character's decomposition, all the way down, stays below the East Asian blocks.
bool DecomposesBelowEastAsian(const Table& table, char32_t point) {
    const auto found = table.find(point);
    if (found == table.end()) return point < FirstEastAsian;
    for (char32_t part : found->second.Parts)
        if (!DecomposesBelowEastAsian(table, part)) return false;
    return true;
}

bool Usable(const Table& table, char32_t point, const Character& character) {
    for (const char* form : ShapingForms)
        if (character.Tag == form) return false;
    if (character.Parts.front() == Space && character.Parts.size() > 1) return false;
    return DecomposesBelowEastAsian(table, point);
}

std::string Hex(char32_t point) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(point));
    return text;
}

void WriteCanonical(std::ostream& out, const Table& table) {
    out << "// Canonical: a base and a combining mark, or one character (mark 0) that is another.\n"
           "constexpr CanonicalDecomposition CanonicalRows[] = {\n";
    for (const auto& [point, character] : table) {
        if (!character.Tag.empty() || character.Parts.size() > 2) continue;
        if (!Usable(table, point, character)) continue;
        const char32_t mark = character.Parts.size() == 2 ? character.Parts[1] : 0;
        out << "    {" << Hex(point) << ", " << Hex(character.Parts[0]) << ", " << Hex(mark)
            << "}, // " << character.Name << "\n";
    }
    out << "};\n\n";
}

bool WriteCompatibility(std::ostream& out, const Table& table) {
    std::string rows, parts;
    std::size_t offset = 0;
    for (const auto& [point, character] : table) {
        if (character.Tag.empty() || !Usable(table, point, character)) continue;
        if (offset > MostOffset) return false;
        rows += "    {" + Hex(point) + ", " + std::to_string(offset) + ", " +
                std::to_string(character.Parts.size()) + "}, // " + character.Name + " " +
                character.Tag + "\n";
        parts += "   ";
        for (char32_t part : character.Parts) parts += " " + Hex(part) + ",";
        parts += "\n";
        offset += character.Parts.size();
    }
    out << "// Compatibility: the points of each plainer form, one row a form.\n"
           "constexpr char32_t CompatibilityPartRows[] = {\n"
        << parts << "};\n\n"
        << "constexpr CompatibilityDecomposition CompatibilityRows[] = {\n"
        << rows << "};\n\n";
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: DecompositionGen UnicodeData.txt OUTPUT.cpp\n");
        return 1;
    }
    Table table;
    if (!Read(argv[1], table)) {
        std::fprintf(stderr, "DecompositionGen: cannot read %s as Unicode data\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Made by tools/DecompositionGen.cpp from " << argv[1] << " at build time.\n"
        << "#include \"text/Decompositions.h\"\n\nnamespace {\n\n";
    WriteCanonical(out, table);
    if (!WriteCompatibility(out, table)) {
        std::fprintf(stderr, "DecompositionGen: too many compatibility parts\n");
        return 1;
    }
    out << "} // namespace\n\n"
           "const std::span<const CanonicalDecomposition> CanonicalDecompositions{CanonicalRows};\n"
           "const std::span<const CompatibilityDecomposition> CompatibilityDecompositions{\n"
           "    CompatibilityRows};\n"
           "const std::span<const char32_t> CompatibilityParts{CompatibilityPartRows};\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "DecompositionGen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
