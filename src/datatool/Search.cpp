// search: a text looked for in every line of every module, as a reader would look for it:
// without regard to case or accents. One sequential pass over each module's file.
#include "datatool/Commands.h"
#include "model/Records.h"
#include "storage/RecordFile.h"
#include "text/CodePage437.h"
#include "text/Folding.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// How a match is marked on a terminal: bold and reversed, then back to plain.
constexpr const char* MarkOn = "\x1b[1;7m";
constexpr const char* MarkOff = "\x1b[0m";
constexpr unsigned char FirstPrintable = 0x20;

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < FirstPrintable) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The matches found and said, as the command prints them.
class Finder {
  public:
    Finder(std::string needle, bool json) : Needle(std::move(needle)), Json(json) {
        Marked = !Json && isatty(STDOUT_FILENO) == 1;
    }

    // Each module's pass: false when its file, or a record of it, cannot be read (said).
    bool Search(Module module);

    bool Found = false;

  private:
    bool Phones(const ModuleInfo& info);
    bool Notes(const ModuleInfo& info);
    // A line of the record (code page 437), printed when the needle is in it.
    void Line(const ModuleInfo& info, int64_t record, const std::string& title,
              std::string_view line);
    bool Unreadable(const ModuleInfo& info, int64_t record);

    std::string Needle;
    bool Json, Marked;
};

bool Finder::Search(Module module) {
    const ModuleInfo& info = InfoOf(module);
    return module == Module::Phone ? Phones(info) : Notes(info);
}

bool Finder::Unreadable(const ModuleInfo& info, int64_t record) {
    Complain(std::string("cannot read ") + info.FileName + " " + info.RecordWord + " " +
             std::to_string(record + 1) + ": " + LastFileError());
    return false;
}

// An entry's fields, then its note lines; a free entry holds none.
bool Finder::Phones(const ModuleInfo& info) {
    RecordScanOf<PhoneRecord> file(info.FileName, RecordScan::Access::ReadOnly);
    if (!Readable(file, info.FileName)) return false;
    bool whole = true;
    for (int64_t n = file.NextWithData(0); n < file.Records(); n = file.NextWithData(n + 1)) {
        const PhoneRecord* entry = file.Read(n);
        if (entry == nullptr) {
            whole = Unreadable(info, n);
            continue;
        }
        if (IsFreeEntry(*entry)) continue;
        const std::string name = TextOf(entry->Name);
        const std::string title = Trimmed(Cp437ToUtf8(name));
        for (const LengthText<80>* field : {&entry->Name, &entry->Phone, &entry->Street,
                                            &entry->City, &entry->State, &entry->Zip})
            Line(info, n, title, TextOf(*field));
        for (const LengthText<70>& note : entry->NoteLines) Line(info, n, title, TextOf(note));
    }
    return whole;
}

// A record's Title, then the lines of its page as the screen lays them out.
bool Finder::Notes(const ModuleInfo& info) {
    RecordScanOf<NoteRecord> file(info.FileName, RecordScan::Access::ReadOnly);
    if (!Readable(file, info.FileName)) return false;
    const int64_t records =
        info.Slots > 0 ? std::min<int64_t>(file.Records(), info.Slots) : file.Records();
    bool whole = true;
    for (int64_t n = file.NextWithData(info.FirstRecord); n < records;
         n = file.NextWithData(n + 1)) {
        const NoteRecord* record = file.Read(n);
        if (record == nullptr) {
            whole = Unreadable(info, n);
            continue;
        }
        const std::string titleText = TextOf(record->Title);
        const std::string title = Trimmed(Cp437ToUtf8(titleText));
        Line(info, n, title, titleText);
        for (const std::string& row : BodyRows(*record, info.LineWidth)) Line(info, n, title, row);
    }
    return whole;
}

void Finder::Line(const ModuleInfo& info, int64_t record, const std::string& title,
                  std::string_view line) {
    const std::vector<FoldedMatch> matches = FindFolded(line, Needle);
    if (matches.empty()) return;
    Found = true;
    if (Json) {
        std::string offsets;
        for (const FoldedMatch& m : matches)
            offsets += (offsets.empty() ? "[" : ",[") + std::to_string(m.Begin) + "," +
                       std::to_string(m.End) + "]";
        std::printf("{\"module\":\"%s\",\"record\":%lld,\"title\":%s,\"line\":%s,"
                    "\"matches\":[%s]}\n",
                    info.Name, static_cast<long long>(record + 1), JsonString(title).c_str(),
                    JsonString(Cp437ToUtf8(line)).c_str(), offsets.c_str());
        return;
    }
    std::string shown;
    std::size_t at = 0;
    for (const FoldedMatch& m : matches) {
        shown += Cp437ToUtf8(line.substr(at, m.Begin - at));
        const std::string match = Cp437ToUtf8(line.substr(m.Begin, m.End - m.Begin));
        shown += Marked ? MarkOn + match + MarkOff : match;
        at = m.End;
    }
    shown += Cp437ToUtf8(line.substr(at));
    std::printf("%s: %s: %s\n", info.Name, title.c_str(), shown.c_str());
}

} // namespace

int SearchCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--module", true}, {"--json", false}}, parsed) ||
        !OneWordLeft(parsed, "search", "TEXT"))
        return ExitFailed;
    std::vector<Module> modules;
    if (!ModulesNamed(parsed, modules)) return ExitFailed;
    const std::string& text = parsed.Rest.front();
    const std::optional<std::string> needle = FoldedNeedle(text);
    if (needle && needle->find_first_not_of(' ') == std::string::npos) {
        Complain("search wants a text with something besides blanks");
        return ExitFailed;
    }
    // A data directory not made yet holds nothing; nor does the data hold a character that
    // code page 437 has no form for.
    if (NoDataDirectory || !needle) return ExitFindings;
    if (modules.empty())
        for (const ModuleInfo& info : Modules) modules.push_back(info.Id);
    Finder finder(*needle, parsed.Has("--json"));
    bool whole = true;
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (std::find(modules.begin(), modules.begin() + static_cast<std::ptrdiff_t>(i),
                      modules[i]) == modules.begin() + static_cast<std::ptrdiff_t>(i))
            whole = finder.Search(modules[i]) && whole;
    if (std::fflush(stdout) != 0) {
        Complain("cannot write the matches");
        return ExitFailed;
    }
    if (!whole) return ExitFailed;
    return finder.Found ? ExitDone : ExitFindings;
}
