#include "exchange/VCard.h"

#include "text/Ascii.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// RFC 6350: a content line is folded after this many octets, CR LF excluded.
constexpr std::size_t FoldOctets = 75;
constexpr std::string_view LineEnd = "\r\n", LoneCr = "\r", LoneLf = "\n";
// N has five components, ADR seven; the structured fields we read.
constexpr std::size_t NameFamily = 0, NameGiven = 1, NameAdditional = 2, NamePrefix = 3,
                      NameSuffix = 4;
constexpr std::size_t AdrBox = 0, AdrExtended = 1, AdrStreet = 2, AdrCity = 3, AdrRegion = 4,
                      AdrCode = 5, AdrCountry = 6;
// The rank of a TEL or ADR without a preference: behind every PREF=1..100.
constexpr int NotPreferred = 1000;
constexpr int PreferredByType = 1;
constexpr unsigned char AsciiEnd = 0x80;
constexpr int HexBase = 16, DecimalBase = 10, HexLetterValue = 10; // 'A' and 'a' are 10
// A TEL that is a URI, and the wrapping of Apple's standard group labels.
constexpr std::string_view TelScheme = "tel:";
constexpr std::string_view LabelOpen = "_$!<", LabelClose = ">!$_";

// ---- Writing ----

// Text as a value: backslash, comma, semicolon and line ends escaped (CR LF and a lone CR
// are a line end like LF, since a raw CR would end the content line).
std::string EscapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ',': out += "\\,"; break;
        case ';': out += "\\;"; break;
        case '\n': out += "\\n"; break;
        case '\r':
            out += "\\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            break;
        default: out += c;
        }
    }
    return out;
}

// One content line, folded so that no line holds more than FoldOctets octets and no fold
// splits a UTF-8 sequence.
void AppendFolded(std::string& out, std::string_view line, std::string_view lineEnd = LineEnd) {
    std::size_t limit = FoldOctets;
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && IsUtf8Continuation(line[cut])) --cut;
        if (cut == 0) cut = limit; // not UTF-8 at all: any cut keeps going
        out.append(line.substr(0, cut));
        out.append(lineEnd);
        out += ' ';
        line.remove_prefix(cut);
        limit = FoldOctets - 1; // the blank that starts a continuation counts
    }
    out.append(line);
    out.append(lineEnd);
}

// The family and given names of an entry's name: "Family, Given", else the last word is the
// family name.
std::pair<std::string, std::string> SplitName(std::string_view name) {
    const std::size_t comma = name.find(',');
    if (comma != std::string_view::npos)
        return {std::string(TrimBlanks(name.substr(0, comma))),
                std::string(TrimBlanks(name.substr(comma + 1)))};
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < name.size()) {
        while (i < name.size() && IsBlank(name[i])) ++i;
        const std::size_t start = i;
        while (i < name.size() && !IsBlank(name[i])) ++i;
        if (i > start) words.push_back(name.substr(start, i - start));
    }
    if (words.empty()) return {};
    std::string given;
    for (std::size_t w = 0; w + 1 < words.size(); ++w) {
        if (!given.empty()) given += ' ';
        given.append(words[w]);
    }
    return {std::string(words.back()), given};
}

// ---- Reading: characters ----

// windows-1252's bytes 0x80-0x9F; the five it leaves open stand for the C1 controls.
constexpr char32_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr unsigned char Windows1252HighFirst = 0x80, Windows1252HighEnd = 0xA0;

void AppendWindows1252(std::string& out, unsigned char byte) {
    if (byte >= Windows1252HighFirst && byte < Windows1252HighEnd)
        AppendUtf8(out, Windows1252High[byte - Windows1252HighFirst]);
    else
        AppendUtf8(out, byte);
}

// What a CHARSET parameter names, as far as we read it.
enum class Charset { Utf8, Windows1252, Other };

Charset CharsetOf(std::string_view name) {
    const std::string upper = ToUpperAscii(name);
    if (upper.empty() || upper == "UTF-8" || upper == "UTF8" || upper == "US-ASCII" ||
        upper == "ASCII")
        return Charset::Utf8;
    // ISO-8859-1 labels are read as windows-1252, as browsers do: writers that say the one
    // mostly mean the other, and 0x80-0x9F hold no useful controls.
    if (upper == "ISO-8859-1" || upper == "ISO8859-1" || upper == "LATIN1" ||
        upper == "ISO_8859-1" || upper == "WINDOWS-1252" || upper == "CP1252" ||
        upper == "WINDOWS1252")
        return Charset::Windows1252;
    return Charset::Other;
}

// The bytes as UTF-8: in windows-1252 every byte is a character; otherwise well-formed
// UTF-8 stays and every other byte is read as windows-1252, so the result is always UTF-8.
// changed tells whether any byte needed that.
std::string ToUtf8(std::string_view bytes, Charset charset, bool& changed) {
    std::string out;
    out.reserve(bytes.size());
    changed = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < AsciiEnd) {
            out += bytes[i++];
            continue;
        }
        const Utf8Character character =
            charset == Charset::Windows1252 ? Utf8Character{} : DecodeUtf8(bytes, i);
        if (character.WellFormed) {
            out.append(bytes.substr(i, character.Length));
            i += character.Length;
        } else {
            AppendWindows1252(out, byte);
            changed = true;
            ++i;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + HexLetterValue;
    if (c >= 'a' && c <= 'f') return c - 'a' + HexLetterValue;
    return -1;
}

// Quoted-printable: =XX is a byte, a lone "=" at the end a soft break left over; any other
// "=" stays as it is.
std::string DecodeQuotedPrintable(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '=') {
            out += value[i];
            continue;
        }
        if (i + 2 < value.size() && HexValue(value[i + 1]) >= 0 && HexValue(value[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(value[i + 1]) * HexBase + HexValue(value[i + 2]));
            i += 2;
        } else if (i + 1 < value.size()) {
            out += '=';
        }
    }
    return out;
}

// ---- Reading: values ----

// The parts of a value cut at every separator that no backslash escapes (still escaped).
std::vector<std::string_view> SplitUnescaped(std::string_view value, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            ++i;
        } else if (value[i] == separator) {
            parts.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(value.substr(start));
    return parts;
}

// \\ \, \; \n \N undone, and the \: of web mail's URLs; any other backslash stays with the
// character after it.
std::string Unescape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[i + 1];
        if (next == '\\' || next == ',' || next == ';' || next == ':') {
            out += next;
        } else if (next == 'n' || next == 'N') {
            out += '\n';
        } else {
            out += '\\';
            out += next;
        }
        ++i;
    }
    return out;
}

// A text for a one-line field: as it is when it has no line end, else its non-empty lines
// joined.
std::string OneLine(const std::string& text, std::string_view joiner) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    std::string out;
    for (std::string_view line : SplitLines(text)) {
        if (TrimBlanks(line).empty()) continue;
        if (!out.empty()) out.append(joiner);
        out.append(line);
    }
    return out;
}

std::string JoinNonEmpty(const std::vector<std::string>& parts, std::string_view joiner) {
    std::string out;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out.append(joiner);
        out.append(part);
    }
    return out;
}

// ---- Reading: content lines ----

// One content line taken apart; the value is decoded to UTF-8 but still escaped.
struct Property {
    std::string Group;
    std::string Name;               // upper case
    std::vector<std::string> Types; // lower case, "pref" among them when it says so
    int Rank = NotPreferred;
    bool Binary = false;      // base64: nothing we keep
    bool TextValue = false;   // VALUE=text
    std::string OtherCharset; // a CHARSET we do not know, when it mattered
    std::string Value;
};

// A parameter value without its double quotes.
std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// The pieces of s cut at every separator outside double quotes.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == separator && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

// Where the value starts: the first colon outside a quoted parameter value, or the first
// colon at all when a quote is left open.
std::size_t ValueColon(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return line.find(':');
}

void AddType(Property& property, std::string_view type) {
    for (std::string_view piece : SplitOutsideQuotes(Unquote(type), ',')) {
        bool ignored = false;
        const std::string lower =
            ToUtf8(ToLowerAscii(TrimBlanks(Unquote(TrimBlanks(piece)))), Charset::Utf8, ignored);
        if (lower.empty()) continue;
        if (lower == "pref") property.Rank = std::min(property.Rank, PreferredByType);
        property.Types.push_back(lower);
    }
}

int ParsePref(std::string_view value) {
    int number = 0;
    for (char c : TrimBlanks(Unquote(value))) {
        if (c < '0' || c > '9') return PreferredByType;
        number = std::min(number * DecimalBase + (c - '0'), NotPreferred - 1);
    }
    return value.empty() ? PreferredByType : number;
}

// Names and groups are letters, digits and hyphens; a line with any other name is noise.
bool IsName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-'))
            return false;
    return true;
}

// False when the line is no property (no colon, no name).
bool ParseProperty(std::string_view line, Property& property) {
    const std::size_t colon = ValueColon(line);
    if (colon == std::string_view::npos) return false;
    const std::vector<std::string_view> head = SplitOutsideQuotes(line.substr(0, colon), ';');
    std::string_view name = TrimBlanks(head[0]);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        property.Group = ToUpperAscii(name.substr(0, dot));
        name.remove_prefix(dot + 1);
    }
    if (!IsName(name) || !(property.Group.empty() || IsName(property.Group))) return false;
    property.Name = ToUpperAscii(name);
    std::string encoding, charsetName;
    for (std::size_t p = 1; p < head.size(); ++p) {
        const std::string_view parameter = TrimBlanks(head[p]);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos) {
            // 2.1's bare parameters: an encoding or a type
            const std::string upper = ToUpperAscii(parameter);
            if (upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "B" ||
                upper == "8BIT" || upper == "7BIT")
                encoding = upper;
            else
                AddType(property, parameter);
            continue;
        }
        const std::string key = ToUpperAscii(TrimBlanks(parameter.substr(0, equals)));
        const std::string_view value = TrimBlanks(parameter.substr(equals + 1));
        if (key == "TYPE")
            AddType(property, value);
        else if (key == "PREF")
            property.Rank = std::min(property.Rank, ParsePref(value));
        else if (key == "ENCODING")
            encoding = ToUpperAscii(Unquote(value));
        else if (key == "CHARSET")
            charsetName = std::string(Unquote(value));
        else if (key == "VALUE")
            property.TextValue = EqualsNoCase(Unquote(value), "text");
    }
    std::string_view raw = line.substr(colon + 1);
    if (encoding == "BASE64" || encoding == "B") {
        property.Binary = true;
        return true;
    }
    std::string decoded;
    if (encoding == "QUOTED-PRINTABLE") {
        decoded = DecodeQuotedPrintable(raw);
        raw = decoded;
    }
    const Charset charset = CharsetOf(charsetName);
    bool changed = false;
    property.Value = ToUtf8(raw, charset, changed);
    if (changed && charset == Charset::Other) {
        bool ignored = false;
        property.OtherCharset = ToUtf8(charsetName, Charset::Utf8, ignored);
    }
    return true;
}

// Whether a content line's parameters say quoted-printable (an "=" at its end is then a
// soft line break).
bool IsQuotedPrintable(std::string_view head) {
    for (std::string_view parameter : SplitOutsideQuotes(head, ';')) {
        parameter = TrimBlanks(parameter);
        const std::size_t equals = parameter.find('=');
        const std::string_view value = equals == std::string_view::npos
                                           ? parameter
                                           : Unquote(TrimBlanks(parameter.substr(equals + 1)));
        if (EqualsNoCase(value, "QUOTED-PRINTABLE")) return true;
    }
    return false;
}

// The physical lines of a text that comes in pieces, joined into content lines: a line that
// starts with a blank or tab continues the one before (the blank dropped), and a
// quoted-printable value that ends in "=" continues on the next line whatever it starts with.
// A line is whole once the next one has begun, so only the line under way is kept. Each line
// is handed over with its text as it came: its physical lines with their line ends.
class ContentLines {
  public:
    using Taker = std::function<void(std::string& line, std::string& raw)>;
    explicit ContentLines(Taker take) : Take(std::move(take)) {}

    void Read(std::string_view piece) {
        if (piece.empty()) return;
        AnyText = true;
        std::size_t from = 0;
        // The LF of a CR LF whose CR ended the last piece.
        if (SkipLineFeed && piece[0] == '\n') {
            from = 1;
            RawLine += '\n';
        }
        SkipLineFeed = false;
        for (;;) {
            const std::size_t end = piece.find_first_of("\r\n", from);
            if (end == std::string_view::npos) {
                Physical.append(piece.substr(from));
                Settle();
                return;
            }
            Physical.append(piece.substr(from, end - from));
            std::size_t next = end + 1;
            if (piece[end] == '\r') {
                if (next == piece.size()) {
                    EndPhysical(LoneCr);
                    SkipLineFeed = true;
                    return;
                }
                if (piece[next] == '\n') ++next;
            }
            EndPhysical(piece.substr(end, next - end));
            from = next;
        }
    }

    // The text is whole: its last physical line (empty after a final line end) and the
    // content line under way.
    void End() {
        if (AnyText) EndPhysical({});
        AnyText = false;
        if (HaveLine) {
            HaveLine = false;
            Take(Line, RawLine);
        }
    }

  private:
    // The physical line under way is whole, ended by lineEnd (empty at the end of the text).
    void EndPhysical(std::string_view lineEnd) {
        std::string_view physical = Physical;
        // Files joined one after another bring their BOMs along.
        if (physical.substr(0, Utf8Bom.size()) == Utf8Bom) physical.remove_prefix(Utf8Bom.size());
        Next(physical);
        RawLine += Physical;
        RawLine.append(lineEnd);
        Physical.clear();
    }

    // Whether the line under way is a quoted-printable value ending in "=", which the next
    // line joins whatever it is (but END:VCARD).
    bool SoftBreak() {
        // Where the value starts is found once the line has grown past it, so a long line
        // is scanned once however many pieces it comes in.
        if (Colon == std::string::npos) {
            for (; Scanned < Line.size() && Colon == std::string::npos; ++Scanned) {
                if (Line[Scanned] == '"')
                    Quoted = !Quoted;
                else if (Line[Scanned] == ':' && !Quoted)
                    Colon = Scanned;
            }
        }
        if (Colon != std::string::npos && QuotedPrintable < 0)
            QuotedPrintable = IsQuotedPrintable(std::string_view(Line).substr(0, Colon)) ? 1 : 0;
        return QuotedPrintable == 1 && Line.size() > Colon + 1 && Line.back() == '=';
    }

    void Next(std::string_view physical) {
        if (!HaveLine) {
            Start(physical);
            return;
        }
        if (SoftBreak() && !EqualsNoCase(TrimBlanks(physical), "END:VCARD")) {
            Line.pop_back();
            Line += physical;
        } else if (!physical.empty() && IsBlank(physical[0])) {
            Line.append(physical, 1, std::string::npos);
        } else {
            Take(Line, RawLine);
            Start(physical);
        }
    }

    // The line under way is whole as soon as the start of the next shows that it continues
    // nothing: so a card is handed over once the line after its END:VCARD has begun.
    void Settle() {
        if (!HaveLine || Physical.empty()) return;
        std::string_view start = Physical;
        if (start.size() < Utf8Bom.size() && Utf8Bom.substr(0, start.size()) == start) return;
        if (start.substr(0, Utf8Bom.size()) == Utf8Bom) start.remove_prefix(Utf8Bom.size());
        if (start.empty() || IsBlank(start[0]) || SoftBreak()) return;
        HaveLine = false;
        Take(Line, RawLine);
        RawLine.clear();
    }

    void Start(std::string_view physical) {
        Line.assign(physical);
        RawLine.clear();
        HaveLine = true;
        Scanned = 0;
        Quoted = false;
        Colon = std::string::npos;
        QuotedPrintable = -1;
    }

    Taker Take;
    std::string Physical; // the physical line under way
    bool SkipLineFeed = false, AnyText = false;
    std::string Line;    // the content line under way
    std::string RawLine; // its physical lines as they came, line ends and all
    bool HaveLine = false;
    std::size_t Scanned = 0;
    bool Quoted = false;
    std::size_t Colon = std::string::npos;
    int QuotedPrintable = -1;
};

// ---- Reading: cards into contacts ----

const char* const Ordinals[] = {"first", "second",  "third",  "fourth", "fifth",
                                "sixth", "seventh", "eighth", "ninth",  "tenth"};

std::string Ordinal(std::size_t index) {
    if (index < std::size(Ordinals)) return Ordinals[index];
    return std::to_string(index + 1) + "th";
}

// Properties that carry nothing of the user's, or only what other properties carry.
bool CarriesNoData(const std::string& name) {
    static const char* const Silent[] = {
        "VERSION", "PRODID", "REV", "SOURCE", "CLIENTPIDMAP", "NAME", "MAILER", "SORT-STRING",
        "CLASS", "PROFILE", "BEGIN", "END", "N",
        // The bookkeeping of address books: ids, display switches, a file-as copy of the name.
        "X-ABUID", "X-ABSHOWAS", "X-ABADR", "X-MOZILLA-HTML", "X-EVOLUTION-FILE-AS",
        "X-MS-OL-DEFAULT-POSTAL-ADDRESS"};
    if (StartsWithNoCase(name, "X-PAPERLANTERN-")) return true; // our own, rebuilt on export
    for (const char* silent : Silent)
        if (name == silent) return true;
    return false;
}

// Properties no entry keeps in any form: pictures, sounds, keys, a group's members, XML, and
// the X- properties of other programs.
bool NeverKept(const Property& property) {
    static const char* const Dropped[] = {"PHOTO",  "LOGO", "SOUND", "KEY",
                                          "MEMBER", "XML",  "AGENT"};
    if (property.Binary) return true;
    for (const char* dropped : Dropped)
        if (property.Name == dropped) return true;
    return StartsWithNoCase(property.Name, "X-");
}

// The label Apple gives a group (item1.X-ABLabel), without its _$!<...>!$_ wrapping.
std::string GroupLabel(std::string label) {
    const std::size_t wrapping = LabelOpen.size() + LabelClose.size();
    if (label.size() >= wrapping &&
        std::string_view(label).substr(0, LabelOpen.size()) == LabelOpen &&
        std::string_view(label).substr(label.size() - LabelClose.size()) == LabelClose)
        label = label.substr(LabelOpen.size(), label.size() - wrapping);
    return label;
}

// The card's name as a phone book writes it: prefix, given, additional, family, suffix.
std::string NameFromN(std::string_view raw) {
    std::vector<std::string_view> parts = SplitUnescaped(raw, ';');
    parts.resize(std::max<std::size_t>(parts.size(), NameSuffix + 1));
    std::string name;
    for (std::size_t component : {NamePrefix, NameGiven, NameAdditional, NameFamily, NameSuffix}) {
        for (std::string_view piece : SplitUnescaped(parts[component], ',')) {
            const std::string word = OneLine(Unescape(piece), " ");
            const std::string_view trimmed = TrimBlanks(word);
            if (trimmed.empty()) continue;
            if (!name.empty()) name += ' ';
            name.append(trimmed);
        }
    }
    return name;
}

struct Address {
    std::string Street, City, State, Zip, Country;
    bool Empty() const {
        return Street.empty() && City.empty() && State.empty() && Zip.empty() && Country.empty();
    }
};

Address AddressFrom(std::string_view raw) {
    std::vector<std::string_view> parts = SplitUnescaped(raw, ';');
    parts.resize(std::max<std::size_t>(parts.size(), AdrCountry + 1));
    const auto part = [&](std::size_t k, std::string_view joiner) {
        return OneLine(Unescape(parts[k]), joiner);
    };
    Address address;
    address.Street =
        JoinNonEmpty({part(AdrBox, ", "), part(AdrExtended, ", "), part(AdrStreet, ", ")}, ", ");
    address.City = part(AdrCity, " ");
    address.State = part(AdrRegion, " ");
    address.Zip = part(AdrCode, " ");
    address.Country = part(AdrCountry, " ");
    return address;
}

// The TYPEs of a property and its group's label: "cell", "work,Assistant". pref and the types
// that only say the default (a voice TEL, an internet EMAIL) would only take room.
std::string TypesText(const Property& property, const std::map<std::string, std::string>& labels) {
    std::vector<std::string> types;
    for (const std::string& type : property.Types)
        if (type != "pref" && !(property.Name == "TEL" && type == "voice") &&
            !(property.Name == "EMAIL" && type == "internet"))
            types.push_back(type);
    const auto label = labels.find(property.Group);
    if (!property.Group.empty() && label != labels.end()) types.push_back(label->second);
    return JoinNonEmpty(types, ",");
}

// A card's first look over its properties: the labels of its groups, how many of each name it
// has, and which TEL and ADR are preferred.
struct CardSurvey {
    std::map<std::string, std::string> Labels;
    std::map<std::string, std::size_t> Counts;
    std::size_t BestTel = 0, BestAdr = 0;
    bool HasTel = false, HasAdr = false;

    // A property as a report names it: "second TEL" where the card has more than one.
    std::string Named(const std::string& name, std::size_t index) const {
        const auto count = Counts.find(name);
        return count != Counts.end() && count->second > 1 ? Ordinal(index) + " " + name : name;
    }
};

// What a card's properties come to, as they are read one by one.
struct CardContents {
    ContactItem Contact;
    std::vector<std::string> Steps;
    // The properties not kept, by name in the order they first came, with how many there were.
    std::vector<std::pair<std::string, std::size_t>> Dropped;
    bool HaveName = false, HaveN = false, Group = false;
    std::string NameFromN;

    void Keep(NoteKind kind, std::string label, std::string value) {
        Contact.Kept.push_back({kind, std::move(label), std::move(value)});
    }
    void Drop(const std::string& name) {
        for (auto& [dropped, count] : Dropped)
            if (dropped == name) {
                ++count;
                return;
            }
        Dropped.emplace_back(name, 1);
    }
};

std::string Tel(const Property& property) {
    std::string number = OneLine(Unescape(property.Value), " ");
    if (!property.TextValue && StartsWithNoCase(number, TelScheme))
        number.erase(0, TelScheme.size());
    return number;
}

CardSurvey Survey(const std::vector<Property>& properties) {
    CardSurvey survey;
    int bestTelRank = NotPreferred + 1, bestAdrRank = NotPreferred + 1;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const Property& property = properties[i];
        ++survey.Counts[property.Name];
        if (property.Binary) continue;
        if (property.Name == "X-ABLABEL" && !property.Group.empty())
            survey.Labels[property.Group] = GroupLabel(OneLine(Unescape(property.Value), " "));
        if (property.Name == "TEL" && !Tel(property).empty() && property.Rank < bestTelRank) {
            survey.BestTel = i;
            survey.HasTel = true;
            bestTelRank = property.Rank;
        }
        if (property.Name == "ADR" && !AddressFrom(property.Value).Empty()) {
            survey.HasAdr = true;
            if (property.Rank < bestAdrRank) {
                survey.BestAdr = i;
                bestAdrRank = property.Rank;
            }
        }
    }
    return survey;
}

std::string Labelled(const std::string& name, const Property& property, const CardSurvey& survey) {
    const std::string types = TypesText(property, survey.Labels);
    return types.empty() ? name : name + " " + types;
}

// A TEL: the preferred one is the entry's number, any other is kept as a way to reach.
void ReadTel(const Property& property, bool preferred, const CardSurvey& survey,
             CardContents& card) {
    const std::string number = Tel(property);
    if (number.empty()) return;
    if (preferred)
        card.Contact.Phone = number;
    else
        card.Keep(NoteKind::Reach, Labelled("TEL", property, survey), number);
}

// An ADR: the preferred one is the entry's address (its country kept), any other kept whole.
void ReadAdr(const Property& property, bool preferred, const CardSurvey& survey,
             CardContents& card) {
    const Address address = AddressFrom(property.Value);
    if (address.Empty()) return;
    if (preferred) {
        card.Contact.Street = address.Street;
        card.Contact.City = address.City;
        card.Contact.State = address.State;
        card.Contact.Zip = address.Zip;
        if (!address.Country.empty()) card.Keep(NoteKind::Address, "Country", address.Country);
        return;
    }
    const std::string stateZip = JoinNonEmpty({address.State, address.Zip}, " ");
    card.Keep(NoteKind::Address, Labelled("ADR", property, survey),
              JoinNonEmpty({address.Street, address.City, stateZip, address.Country}, ", "));
}

// The text of a property the entry has no field for, one line: an ORG's units, a list's
// values joined.
std::string OtherText(const Property& property) {
    const auto joined = [&](char separator) {
        std::vector<std::string> values;
        for (std::string_view value : SplitUnescaped(property.Value, separator))
            values.push_back(std::string(TrimBlanks(OneLine(Unescape(value), " "))));
        return JoinNonEmpty(values, ", ");
    };
    if (property.Name == "ORG" || property.Name == "GENDER") return joined(';');
    if (property.Name == "CATEGORIES" || property.Name == "NICKNAME") return joined(',');
    return OneLine(Unescape(property.Value), " ");
}

NoteKind KindOf(const std::string& name) {
    if (name == "EMAIL" || name == "IMPP") return NoteKind::Reach;
    if (name == "LABEL") return NoteKind::Address;
    return NoteKind::Other;
}

// One property into the entry, its kept fields or the properties not kept.
void ReadProperty(const Property& property, bool preferred, const CardSurvey& survey,
                  CardContents& card) {
    const std::string& name = property.Name;
    if (name == "UID") {
        if (card.Contact.Uid.empty()) card.Contact.Uid = Unescape(property.Value);
    } else if (name == "FN" && !card.HaveName && !OneLine(Unescape(property.Value), " ").empty()) {
        card.Contact.Name = OneLine(Unescape(property.Value), " ");
        card.HaveName = true;
    } else if (name == "N") {
        if (!card.HaveN) card.NameFromN = NameFromN(property.Value);
        card.HaveN = true;
    } else if (name == "TEL") {
        ReadTel(property, preferred, survey, card);
    } else if (name == "ADR") {
        ReadAdr(property, preferred, survey, card);
    } else if (name == "NOTE") {
        const std::string text = Unescape(property.Value);
        if (text.empty()) return;
        for (std::string_view line : SplitLines(text)) card.Contact.Notes.emplace_back(line);
    } else if (name == "KIND") {
        // A group's card lists its members; the entry it becomes says what it was.
        if (!EqualsNoCase(TrimBlanks(property.Value), "group")) return;
        card.Group = true;
        card.Keep(NoteKind::Other, "KIND", "group");
    } else if (name == "X-ABLABEL" && !property.Group.empty()) {
        return; // part of what its group labels
    } else if (CarriesNoData(name) || (name == "LABEL" && survey.HasAdr)) {
        return;
    } else {
        const std::string text = OtherText(property);
        if (TrimBlanks(text).empty()) return;
        if (NeverKept(property)) {
            card.Drop(name);
            return;
        }
        if (name == "FN" && text == card.Contact.Name) return;
        card.Keep(KindOf(name), Labelled(name, property, survey), text);
    }
}

bool HasNoData(const ContactItem& contact) {
    return contact.Phone.empty() && contact.Street.empty() && contact.City.empty() &&
           contact.State.empty() && contact.Zip.empty() && contact.Kept.empty() &&
           std::all_of(contact.Notes.begin(), contact.Notes.end(),
                       [](const std::string& line) { return line.empty(); });
}

class CardReader {
  public:
    CardReader(std::vector<std::string>& report, VCardReading::Taker take)
        : Report(report), Take(std::move(take)) {}

    void Begin(std::string_view raw) {
        ++Number;
        Properties.clear();
        Origin.assign(raw.substr(0, Utf8Bom.size()) == Utf8Bom ? raw.substr(Utf8Bom.size()) : raw);
    }
    void Add(Property property) { Properties.push_back(std::move(property)); }
    void AddText(std::string_view raw) { Origin.append(raw); }
    void End(const char* cutOff);

  private:
    CardContents Contents() const;

    std::vector<std::string>& Report;
    VCardReading::Taker Take;
    std::size_t Number = 0;
    std::vector<Property> Properties;
    std::string Origin; // the card's text so far, as it came
};

CardContents CardReader::Contents() const {
    const CardSurvey survey = Survey(Properties);
    CardContents card;
    for (std::size_t i = 0; i < Properties.size(); ++i) {
        const Property& property = Properties[i];
        if (property.Binary) {
            if (!CarriesNoData(property.Name)) card.Drop(property.Name);
            continue;
        }
        if (!property.OtherCharset.empty())
            card.Steps.push_back(property.Name + " in CHARSET=" + property.OtherCharset +
                                 " read as windows-1252");
        const bool preferred = (property.Name == "TEL" && survey.HasTel && i == survey.BestTel) ||
                               (property.Name == "ADR" && i == survey.BestAdr);
        ReadProperty(property, preferred, survey, card);
    }
    if (!card.HaveName && card.HaveN) {
        card.Contact.Name = card.NameFromN;
        card.HaveName = !card.NameFromN.empty();
    }
    if (card.Group) card.Steps.push_back("a group card (KIND:group)");
    for (const auto& [name, count] : card.Dropped)
        card.Steps.push_back(count == 1
                                 ? name + " not kept"
                                 : name + " not kept, " + std::to_string(count) + " of them");
    return card;
}

void CardReader::End(const char* cutOff) {
    CardContents card = Contents();
    Properties.clear();
    card.Contact.Origin = std::move(Origin);
    Origin.clear();
    std::string who = "card " + std::to_string(Number);
    if (!card.Contact.Name.empty()) who += " \"" + card.Contact.Name + "\"";
    if (cutOff != nullptr) Report.push_back(who + ": " + cutOff + ", read as far as it goes");
    if (!card.HaveName && HasNoData(card.Contact)) {
        Report.push_back(who + ": no name and nothing else to keep, skipped");
        return;
    }
    if (!card.HaveName) card.Steps.insert(card.Steps.begin(), "no name");
    for (const std::string& step : card.Steps) Report.push_back(who + ": " + step);
    Take(card.Contact, Number);
}

bool IsCardBoundary(const Property& property, std::string_view name) {
    return property.Name == name && property.Group.empty() &&
           EqualsNoCase(TrimBlanks(property.Value), "VCARD");
}

// ---- Patching ----

// A content line of a card as it came, and what it says.
struct CardLine {
    std::string Text; // unfolded
    std::string Raw;  // as it came, folding and line end and all
    Property Is;
    bool Parsed = false;
};

std::vector<CardLine> CardLinesOf(std::string_view text) {
    std::vector<CardLine> lines;
    ContentLines reader([&](std::string& line, std::string& raw) {
        CardLine card;
        card.Text = line;
        card.Raw = raw;
        card.Parsed = ParseProperty(line, card.Is);
        lines.push_back(std::move(card));
    });
    reader.Read(text);
    reader.End();
    return lines;
}

// The line end the card's own lines use.
std::string_view LineEndOf(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || text[end] == '\n')
        return end == std::string_view::npos ? LineEnd : LoneLf;
    return end + 1 < text.size() && text[end + 1] == '\n' ? LineEnd : LoneCr;
}

// vCard 2.1 has no \n or \, escapes: a line end is quoted-printable, a comma is a comma.
std::string Escape21(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ';') out += '\\';
        out += c;
    }
    return out;
}

// A card's lines rewritten as its version writes them, every other line left as it came.
class CardPatch {
  public:
    CardPatch(std::string_view lineEnd, bool version21) : End(lineEnd), Version21(version21) {}
    bool Is21() const { return Version21; }

    std::string Text(std::string_view text) const {
        return Version21 ? Escape21(text) : EscapeText(text);
    }

    // head: the line's group, name and parameters as they came; value escaped, in UTF-8.
    std::string Line(std::string_view head, const std::string& value) const {
        std::string kept;
        for (std::string_view parameter : SplitOutsideQuotes(head, ';')) {
            // The value is now UTF-8, written as this version writes it.
            const std::string upper = ToUpperAscii(TrimBlanks(parameter));
            if (!kept.empty() &&
                (upper.rfind("ENCODING=", 0) == 0 || upper.rfind("CHARSET=", 0) == 0 ||
                 upper == "QUOTED-PRINTABLE" || upper == "8BIT" || upper == "7BIT"))
                continue;
            if (!kept.empty()) kept += ';';
            kept.append(parameter);
        }
        std::string out;
        if (!Version21) {
            AppendFolded(out, kept + ":" + value, End);
            return out;
        }
        const bool plain = kept.size() + 1 + value.size() <= FoldOctets &&
                           std::all_of(value.begin(), value.end(), [](char c) {
                               return static_cast<unsigned char>(c) >= ' ' &&
                                      static_cast<unsigned char>(c) < AsciiEnd - 1;
                           });
        if (plain) {
            out = kept + ":" + value;
            out.append(End);
            return out;
        }
        // Quoted-printable UTF-8, with soft breaks that keep each line within 76 octets.
        constexpr std::size_t SoftBreakAt = FoldOctets - 1;
        std::string line = kept + ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:";
        static const char Hex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto byte = static_cast<unsigned char>(value[i]);
            std::string piece;
            if (value[i] == '\n') {
                piece = "=0D=0A";
            } else if (byte < ' ' || byte >= AsciiEnd - 1 || value[i] == '=' ||
                       (value[i] == ' ' && i + 1 == value.size())) {
                piece = {'=', Hex[byte / HexBase], Hex[byte % HexBase]};
            } else {
                piece = std::string(1, value[i]);
            }
            if (line.size() + piece.size() > SoftBreakAt) {
                out += line + "=";
                out.append(End);
                line.clear();
            }
            line += piece;
        }
        out += line;
        out.append(End);
        return out;
    }

  private:
    std::string_view End;
    bool Version21;
};

std::string HeadOf(const CardLine& line) {
    return line.Text.substr(0, ValueColon(line.Text));
}

std::string NValue(const CardPatch& patch, const std::string& name) {
    const auto [family, given] = SplitName(name);
    return patch.Text(family) + ";" + patch.Text(given) + ";;;";
}

std::string TelValue(const CardPatch& patch, const CardLine& line, const std::string& number) {
    // A TEL given as a tel: URI stays one: blanks are no part of a URI.
    if (!line.Is.TextValue && StartsWithNoCase(TrimBlanks(line.Is.Value), TelScheme)) {
        std::string uri(TelScheme);
        for (char c : number) uri += IsBlank(c) ? '-' : c;
        return uri;
    }
    return patch.Text(number);
}

} // namespace

std::string PatchVCard(std::string_view original, const ContactItem& now, unsigned changed) {
    const std::vector<CardLine> lines = CardLinesOf(original);
    std::size_t begin = lines.size(), end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].Parsed) continue;
        if (begin == lines.size() && IsCardBoundary(lines[i].Is, "BEGIN"))
            begin = i;
        else if (begin < lines.size() && IsCardBoundary(lines[i].Is, "END")) {
            end = i;
            break;
        }
    }
    if (begin == lines.size()) return std::string(original);
    // The card's properties as the reading saw them, to find the TEL, ADR and FN it took.
    std::vector<Property> properties;
    std::vector<std::size_t> lineOf;
    std::string version;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (!lines[i].Parsed) continue;
        if (lines[i].Is.Name == "VERSION") version = TrimBlanks(lines[i].Is.Value);
        properties.push_back(lines[i].Is);
        lineOf.push_back(i);
    }
    const CardSurvey survey = Survey(properties);
    const std::size_t none = lines.size();
    const std::size_t tel = survey.HasTel ? lineOf[survey.BestTel] : none;
    const std::size_t adr = survey.HasAdr ? lineOf[survey.BestAdr] : none;
    std::size_t fn = none, n = none;
    for (std::size_t p = 0; p < properties.size(); ++p) {
        if (properties[p].Name == "FN" && fn == none &&
            !OneLine(Unescape(properties[p].Value), " ").empty())
            fn = lineOf[p];
        if (properties[p].Name == "N" && n == none) n = lineOf[p];
    }
    const CardPatch patch(LineEndOf(original), version == "2.1");
    const unsigned addressFields = FieldStreet | FieldCity | FieldState | FieldZip;

    // The ADR the reading took with the changed components replaced; empty when none is left.
    const auto adrValue = [&](std::string_view escaped) {
        std::vector<std::string> parts;
        for (std::string_view part : SplitUnescaped(escaped, ';')) parts.emplace_back(part);
        parts.resize(std::max<std::size_t>(parts.size(), AdrCountry + 1));
        if ((changed & FieldStreet) != 0U) {
            parts[AdrBox].clear(); // the reading put them before the street
            parts[AdrExtended].clear();
            parts[AdrStreet] = patch.Text(now.Street);
        }
        if ((changed & FieldCity) != 0U) parts[AdrCity] = patch.Text(now.City);
        if ((changed & FieldState) != 0U) parts[AdrRegion] = patch.Text(now.State);
        if ((changed & FieldZip) != 0U) parts[AdrCode] = patch.Text(now.Zip);
        std::string value;
        bool any = false;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k > 0) value += ';';
            value += parts[k];
            any = any || !parts[k].empty();
        }
        return any ? value : std::string();
    };
    std::string notes;
    bool noteText = false;
    for (std::size_t i = 0; i < now.Notes.size(); ++i) {
        if (i > 0) notes += '\n';
        notes += now.Notes[i];
        noteText = noteText || !now.Notes[i].empty();
    }

    std::string out;
    bool noteWritten = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const CardLine& line = lines[i];
        if (i == end) {
            // What the card lacked and now has goes last.
            if ((changed & FieldName) != 0U && fn == none)
                out += patch.Line("FN", patch.Text(now.Name));
            if ((changed & FieldName) != 0U && n == none && version != "4.0")
                out += patch.Line("N", NValue(patch, now.Name));
            if ((changed & FieldPhone) != 0U && tel == none && !now.Phone.empty())
                out += patch.Line(StartsWithNoCase(now.Phone, TelScheme) && !patch.Is21()
                                      ? "TEL;VALUE=text"
                                      : "TEL",
                                  patch.Text(now.Phone));
            if ((changed & addressFields) != 0U && adr == none) {
                const std::string value = adrValue("");
                if (!value.empty()) out += patch.Line("ADR", value);
            }
            if ((changed & FieldNote) != 0U && !noteWritten && noteText)
                out += patch.Line("NOTE", patch.Text(notes));
        }
        if (i <= begin || i >= end || !line.Parsed) {
            out += line.Raw;
            continue;
        }
        const std::string& name = line.Is.Name;
        if (i == fn && (changed & FieldName) != 0U) {
            out += patch.Line(HeadOf(line), patch.Text(now.Name));
        } else if (i == n && (changed & FieldName) != 0U) {
            out += patch.Line(HeadOf(line), NValue(patch, now.Name));
        } else if (i == tel && (changed & FieldPhone) != 0U) {
            if (!now.Phone.empty())
                out += patch.Line(HeadOf(line), TelValue(patch, line, now.Phone));
        } else if (i == adr && (changed & addressFields) != 0U) {
            const std::string value = adrValue(line.Is.Value);
            if (!value.empty()) out += patch.Line(HeadOf(line), value);
        } else if (name == "NOTE" && (changed & FieldNote) != 0U) {
            // The reading joined every NOTE: the first holds them all now.
            if (!noteWritten && noteText) out += patch.Line(HeadOf(line), patch.Text(notes));
            noteWritten = true;
        } else {
            out += line.Raw;
        }
    }
    return out;
}

std::string WriteVCard(const ContactItem& contact) {
    std::string out;
    AppendFolded(out, "BEGIN:VCARD");
    AppendFolded(out, "VERSION:4.0");
    if (!contact.Uid.empty()) AppendFolded(out, "UID:" + EscapeText(contact.Uid));
    AppendFolded(out, "FN:" + EscapeText(contact.Name));
    const auto [family, given] = SplitName(contact.Name);
    AppendFolded(out, "N:" + EscapeText(family) + ";" + EscapeText(given) + ";;;");
    if (!contact.Phone.empty()) {
        // A number written like a tel: address would lose its prefix to a reader's URI
        // handling; VALUE=text keeps it.
        const bool looksLikeUri = StartsWithNoCase(contact.Phone, TelScheme);
        AppendFolded(out, std::string(looksLikeUri ? "TEL;VALUE=text:" : "TEL:") +
                              EscapeText(contact.Phone));
    }
    if (!contact.Street.empty() || !contact.City.empty() || !contact.State.empty() ||
        !contact.Zip.empty())
        AppendFolded(out, "ADR:;;" + EscapeText(contact.Street) + ";" + EscapeText(contact.City) +
                              ";" + EscapeText(contact.State) + ";" + EscapeText(contact.Zip) +
                              ";");
    std::string notes;
    bool noteText = false;
    for (std::size_t i = 0; i < contact.Notes.size(); ++i) {
        if (i > 0) notes += '\n';
        notes += contact.Notes[i];
        noteText = noteText || !contact.Notes[i].empty();
    }
    if (noteText) AppendFolded(out, "NOTE:" + EscapeText(notes));
    AppendFolded(out, "END:VCARD");
    return out;
}

// The text in pieces, as its content lines come.
struct VCardReading::State {
    State(std::vector<std::string>& report, Taker take)
        : Report(report), Cards(report, std::move(take)),
          Lines([this](std::string& line, std::string& raw) { Content(line, raw); }) {}

    void Content(const std::string& line, const std::string& raw);

    std::vector<std::string>& Report;
    CardReader Cards;
    ContentLines Lines;
    bool InCard = false, AnyCard = false, AnyText = false, Ended = false;
};

void VCardReading::State::Content(const std::string& line, const std::string& raw) {
    Property property;
    const bool parsed = ParseProperty(line, property);
    if (parsed && IsCardBoundary(property, "BEGIN")) {
        if (InCard) Cards.End("cut off by the next BEGIN:VCARD");
        Cards.Begin(raw);
        InCard = AnyCard = true;
    } else if (parsed && IsCardBoundary(property, "END")) {
        if (InCard) {
            Cards.AddText(raw);
            Cards.End(nullptr);
        }
        InCard = false;
    } else if (InCard) {
        // A line no reader takes is still the card's: what goes back keeps it.
        Cards.AddText(raw);
        if (parsed) Cards.Add(std::move(property));
    }
}

VCardReading::VCardReading(std::vector<std::string>& report, Taker take)
    : Is(std::make_unique<State>(report, std::move(take))) {}

VCardReading::~VCardReading() = default;

void VCardReading::Read(std::string_view piece) {
    if (Is->Ended) return;
    if (!Is->AnyText) Is->AnyText = !TrimBlanks(piece).empty();
    Is->Lines.Read(piece);
}

void VCardReading::End() {
    if (Is->Ended) return;
    Is->Lines.End();
    Is->Ended = true;
    if (Is->InCard) Is->Cards.End("cut off by the end of the text");
    Is->InCard = false;
    if (!Is->AnyCard && Is->AnyText)
        Is->Report.push_back("no BEGIN:VCARD in the text, no card read");
}

std::vector<ContactItem> ReadVCards(std::string_view text, std::vector<std::string>& report) {
    std::vector<ContactItem> contacts;
    VCardReading reading(
        report, [&](ContactItem& contact, std::size_t) { contacts.push_back(std::move(contact)); });
    reading.Read(text);
    reading.End();
    return contacts;
}
