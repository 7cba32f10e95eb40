// export: the data files in the open formats, streamed record by record.
#include "datatool/Commands.h"
#include "datatool/ItemFiles.h"
#include "datatool/Outgoing.h"
#include "datatool/Output.h"
#include "datatool/Vdir.h"
#include "exchange/Csv.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "host/Host.h"
#include "model/Identity.h"
#include "model/ItemStore.h"
#include "model/Records.h"
#include "text/Ascii.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>

namespace {

enum class Format { Vcf, Ics, Csv, Txt, Vdir };

struct FormatInfo {
    Format Id;
    const char* Name;
    bool NeedsFolder; // --output names a directory
    // The codec of the only modules it carries (said when none of them is asked for); none
    // where it carries every module.
    std::optional<Codec> Carries;
    const char* NoneCarried;
    bool InCodecs; // items are written in their modules' codecs
};

const FormatInfo Formats[] = {
    {Format::Vcf, "vcf", false, Codec::VCard, "vcf holds the phone book only: add --module phone",
     true},
    {Format::Ics, "ics", false, Codec::ICalendar, "ics holds no phone book: export it as vcf",
     true},
    {Format::Csv, "csv", true, std::nullopt, nullptr, false},
    {Format::Txt, "txt", false, std::nullopt, nullptr, false},
    {Format::Vdir, "vdir", true, std::nullopt, nullptr, true},
};

bool Carries(const FormatInfo& format, Module module) {
    return !format.Carries || InfoOf(module).Format == *format.Carries;
}

// The DTSTAMP of every component of this export: now, in UTC.
std::string StampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// A page the calendar never shows is still exported, without a date, and said.
void SayUndated(Module module, int64_t record, const CalendarItem& item) {
    if (item.Kind != CalendarKind::Journal) return;
    if (module == Module::Calendar)
        std::fprintf(stderr,
                     "paperlantern-data: calendar page %lld \"%s\": the title is no date; "
                     "exported without one\n",
                     static_cast<long long>(record + 1), item.Title.c_str());
    if (module == Module::Reminders)
        std::fprintf(stderr,
                     "paperlantern-data: reminder %lld \"%s\": no date can be read from "
                     "it; exported without one\n",
                     static_cast<long long>(record + 1), item.Title.c_str());
}

std::string TextBlock(Module module, int64_t record, const CalendarItem& item) {
    std::string text;
    switch (module) {
    case Module::Calendar:
        text = item.Kind == CalendarKind::Page
                   ? "Page " + item.Title
                   : "Page " + std::to_string(record + 1) + " (no date) " + item.Title;
        break;
    case Module::Journal: text = "Page " + std::to_string(record + 1); break;
    case Module::Note: text = "Note pad"; break;
    default: text = std::to_string(record + 1) + ". " + item.Title; break;
    }
    text += "\n";
    if (!item.Description.empty()) text += item.Description + "\n";
    return text + "\n";
}

std::string ContactBlock(const ContactItem& contact) {
    // The phone book's form, label for label.
    std::string text = "NAME    " + contact.Name + "\nPHONE   " + contact.Phone + "\nSTREET  " +
                       contact.Street + "\nCITY    " + contact.City + "\nSTATE   " + contact.State +
                       "\nZIP     " + contact.Zip + "\n";
    for (const std::string& line : contact.Notes) text += "        " + line + "\n";
    return text + "\n";
}

class Exporter {
  public:
    Exporter(const FormatInfo& format, std::string identity, std::string output)
        : Kind(format), Identity(std::move(identity)), Path(std::move(output)), Stamp(StampNow()) {}

    bool Run(const std::vector<Module>& modules);

  private:
    bool Stream(const std::vector<Module>& modules);
    std::string StreamText(Module module, int64_t record, const Item& item,
                           const std::vector<std::string>* lines);
    // Every item of the module as it goes out, with what the store knows of it.
    bool Visit(Module module, const StoredItemVisit& visit) {
        return VisitStoredItems(module, Identity, Store, visit);
    }
    bool CsvFiles(const std::vector<Module>& modules);
    // One module's collection of a vdir: its item files as this export writes them, and what
    // the collection held before.
    struct VdirFolder {
        Module Id = Module::Phone;
        const Folder* In = nullptr;
        std::vector<std::pair<std::string, std::string>> Files; // name, text
        std::map<std::string, FolderEntry> Entries;             // by name
    };
    bool WriteVdir(const std::vector<Module>& modules);
    bool ReadFolder(const Vdir& vdir, const VdirCollection& collection, Module module,
                    VdirFolder& folder, VdirChange& change);
    bool VdirFile(const VdirFolder& folder, const std::string& name, const std::string& text,
                  VdirChange& change);
    void PruneVdir(const VdirFolder& folder, VdirChange& change);

    const FormatInfo& Kind;
    std::string Identity;
    ItemStore Store;
    std::vector<std::string> TimeZonesGiven; // the TZIDs of the VTIMEZONEs written
    std::string Path;
    std::string Stamp;
};

bool Exporter::Run(const std::vector<Module>& modules) {
    std::vector<std::string> said;
    if (!Store.Read(said)) return false;
    for (const std::string& line : said) Complain(line);
    switch (Kind.Id) {
    case Format::Csv: return CsvFiles(modules);
    case Format::Vdir: return WriteVdir(modules);
    default: return Stream(modules);
    }
}

// vcf, ics and txt: one file, or standard output.
bool Exporter::Stream(const std::vector<Module>& modules) {
    Output out;
    if (!out.Open(Path)) return false;
    bool ok = true;
    if (Kind.Id == Format::Ics) out.Write(CalendarHead());
    for (Module module : modules) {
        if (!Carries(Kind, module)) continue;
        if (Kind.Id == Format::Txt && InfoOf(module).Format == Codec::ICalendar)
            out.Write(std::string("== ") + InfoOf(module).Name + " ==\n\n");
        ok = Visit(module,
                   [&](int64_t record, Item& item, const std::vector<std::string>* lines) {
                       out.Write(StreamText(module, record, item, lines));
                   }) &&
             ok;
    }
    if (Kind.Id == Format::Ics) out.Write(CalendarFoot());
    return out.Close() && ok;
}

std::string Exporter::StreamText(Module module, int64_t record, const Item& item,
                                 const std::vector<std::string>* lines) {
    switch (Kind.Id) {
    case Format::Vcf: return OutgoingFileText(module, item, lines, Stamp);
    case Format::Ics:
        SayUndated(module, record, item.Calendar);
        // An item from elsewhere goes as it came, with its time zones once in the calendar.
        if (lines == nullptr && item.Calendar.Origin.empty())
            return CalendarComponent(item.Calendar, Stamp);
        return ComponentsOf(OutgoingFileText(module, item, lines, Stamp), TimeZonesGiven);
    default:
        return item.IsContact ? ContactBlock(item.Contact)
                              : TextBlock(module, record, item.Calendar);
    }
}

bool Exporter::CsvFiles(const std::vector<Module>& modules) {
    if (!MakeFolder(Path)) return false;
    bool ok = true;
    for (Module module : modules) {
        Output out;
        if (!out.Open(Path + "/" + InfoOf(module).Name + ".csv")) return false;
        const bool contacts = InfoOf(module).Format == Codec::VCard;
        out.Write(CsvRow(contacts ? ContactCsvHeader() : NoteCsvHeader()));
        ok = Visit(module,
                   [&](int64_t, Item& item, const std::vector<std::string>*) {
                       out.Write(CsvRow(item.IsContact ? ContactCsvFields(item.Contact)
                                                       : NoteCsvFields(item.Calendar)));
                   }) &&
             ok;
        ok = out.Close() && ok;
    }
    return ok;
}

// The item's file, written only when it differs from what the file holds, so that a tool
// watching the folder sees only real changes; never through a symbolic link.
bool Exporter::VdirFile(const VdirFolder& folder, const std::string& name, const std::string& text,
                        VdirChange& change) {
    if (auto entry = folder.Entries.find(name); entry != folder.Entries.end()) {
        if (entry->second.Kind != EntryKind::File) {
            Complain(folder.In->Path + "/" + name +
                     (entry->second.Kind == EntryKind::Link ? " is a symbolic link"
                                                            : " is not a regular file") +
                     "; left alone");
            return false;
        }
        std::string old;
        if (entry->second.Size == text.size() &&
            ReadFileIn(*folder.In, name, old, MostItemFile) == DosOk && old == text)
            return true;
    }
    return change.Write(*folder.In, name, text, VdirChange::Landing::AtOnce, "");
}

// Files of this data set's module that no item was written to: items gone from the data.
void Exporter::PruneVdir(const VdirFolder& folder, VdirChange& change) {
    std::set<std::string> written;
    for (const auto& [name, text] : folder.Files) written.insert(name);
    const std::string ext = InfoOf(folder.Id).Extension;
    for (const auto& [name, entry] : folder.Entries) {
        // A symbolic link or anything but a file is never ours to remove.
        if (entry.Kind != EntryKind::File || !IsItemFile(name, ext.c_str()) ||
            written.count(name) != 0)
            continue;
        std::string identity;
        Module owner{};
        int64_t record = 0;
        if (ReadItemUid(name.substr(0, name.size() - ext.size()), identity, owner, record) &&
            identity == Identity && owner == folder.Id)
            change.Remove(*folder.In, name);
    }
}

// A module's collection listed and its items made into files; only a module read whole says
// which items are gone.
bool Exporter::ReadFolder(const Vdir& vdir, const VdirCollection& collection, Module module,
                          VdirFolder& folder, VdirChange& change) {
    folder.Id = module;
    folder.In = &collection.In;
    std::vector<FolderEntry> entries;
    if (!ListCollection(vdir, collection, entries, "")) return false;
    for (FolderEntry& entry : entries) folder.Entries[entry.Name] = std::move(entry);
    const bool read =
        Visit(module, [&](int64_t record, Item& item, const std::vector<std::string>* lines) {
            if (!item.IsContact) SayUndated(module, record, item.Calendar);
            folder.Files.emplace_back(FileNameOfUid(item.Uid()) + InfoOf(module).Extension,
                                      OutgoingFileText(module, item, lines, Stamp));
        });
    if (read) PruneVdir(folder, change);
    return read;
}

bool Exporter::WriteVdir(const std::vector<Module>& modules) {
    std::vector<VdirCollection> collections;
    for (Module module : modules)
        collections.push_back({InfoOf(module).Name, InfoOf(module).Extension, {}});
    Vdir vdir;
    bool refused = false;
    if (!OpenVdir(vdir, Path, std::move(collections), true, Refusal::Collection, refused))
        return false;
    bool ok = !refused;
    VdirChange change;
    std::vector<VdirFolder> folders;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (vdir.Collections[i].In.Handle < 0) continue; // refused, and said
        VdirFolder& folder = folders.emplace_back();
        ok = ReadFolder(vdir, vdir.Collections[i], modules[i], folder, change) && ok;
    }
    // The removals are one change through the data directory's commit journal, which is the
    // lock holder's alone: taken before the first file is written.
    if (!change.Removals.empty()) LockDataDirectory();
    for (const VdirFolder& folder : folders)
        for (const auto& [name, text] : folder.Files)
            ok = VdirFile(folder, name, text, change) && ok;
    if (!change.Removals.empty() && CommitTogether({}, change.Removals) != DosOk) {
        Complain("cannot remove the files of items gone from the data under " + Path + ": " +
                 LastFileError());
        ok = false;
    }
    return ok;
}

} // namespace

int ExportCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--module", true}, {"--output", true}}, parsed) ||
        !OneWordLeft(parsed, "export", "FORMAT: vcf, ics, csv, txt or vdir"))
        return ExitFailed;
    const FormatInfo* format = nullptr;
    for (const FormatInfo& f : Formats)
        if (parsed.Rest[0] == f.Name) format = &f;
    if (format == nullptr) {
        Complain("no format " + parsed.Rest[0] + ": vcf, ics, csv, txt or vdir");
        return ExitFailed;
    }
    std::vector<Module> modules;
    if (!ModulesNamed(parsed, modules)) return ExitFailed;
    if (modules.empty())
        for (const ModuleInfo& info : Modules) modules.push_back(info.Id);
    const std::string output = FromStart(parsed.Value("--output"));
    if (format->NeedsFolder && output.empty()) {
        Complain(std::string("export ") + format->Name + " needs --output DIR");
        return ExitFailed;
    }
    const auto carried = [&](Module module) { return Carries(*format, module); };
    if (std::none_of(modules.begin(), modules.end(), carried)) {
        Complain(format->NoneCarried);
        return ExitFailed;
    }
    const auto calendar = [&](Module module) {
        return carried(module) && InfoOf(module).Format == Codec::ICalendar;
    };
    std::string why;
    if (format->InCodecs && std::any_of(modules.begin(), modules.end(), calendar) &&
        !CalendarCodecReady(why)) {
        Complain("iCalendar cannot be written: " + why);
        return ExitFailed;
    }
    std::string identity;
    if (!ExportIdentity(identity)) return ExitFailed;
    Exporter exporter(*format, identity, output);
    return exporter.Run(modules) ? ExitDone : ExitFailed;
}
