// export: the data files in the open formats, streamed record by record.
#include "app/DataCommands.h"
#include "app/DataOutput.h"
#include "exchange/Csv.h"
#include "exchange/DataSet.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "host/Host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the data files out as vCard, iCalendar, CSV, plain text or a folder with one file per
// item. ExportCommand settles format, modules and output and turns down combinations that cannot
// work, then hands them to an Exporter, whose Run takes one of three routes: a single stream, a
// CSV file per module, or a folder per module. On each route VisitContacts or VisitNoteItems calls
// back for one item at a time, and the callback writes it at once. The identity goes into those
// visits for the UIDs, and the time stamp is taken once, so all components of one export carry the
// same one.
enum class Format { Vcf, Ics, Csv, Txt, Vdir };

struct FormatInfo {
    Format Id;
    const char* Name;
    bool NeedsFolder; // --output names a directory
};

// A new format needs more than a row here: the messages in ExportCommand spell the names out, and
// Run sends a format it has no case for to Stream.
constexpr FormatInfo Formats[] = {
    {Format::Vcf, "vcf", false}, {Format::Ics, "ics", false},  {Format::Csv, "csv", true},
    {Format::Txt, "txt", false}, {Format::Vdir, "vdir", true},
};

// ReadNoteCsv in the import compares these four names in this order, ignoring case. If they change
// here alone, the import no longer knows its own files and tries them as contact lists.
constexpr const char* NoteCsvHeader[] = {"UID", "Date", "Title", "Text"};

// The DTSTAMP of every component of this export: now, in UTC.
std::string StampNow() {
    // The time is broken down with gmtime_r because the Z at the end of the format promises UTC.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// A reminder has no year of its own and is written without one: 5 March gives \"--03-05\", where a
// page of 1994 gives \"1994-03-05\". An undated item gives an empty field. The note CSV import
// reads both forms back.
std::string IsoDate(const CalendarItem& item) {
    char text[16];
    if (item.Kind == CalendarKind::Reminder)
        std::snprintf(text, sizeof text, "--%02d-%02d", item.Month, item.Day);
    else if (item.Year != 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", item.Year, item.Month, item.Day);
    else
        text[0] = '\0';
    return text;
}

// The modules an ics or vdir export carries: every one but the phone book.
bool IsCalendarModule(Module module) {
    return module != Module::Phone;
}

// A page the calendar never shows is still exported, without a date, and said.
void SayUndated(Module module, int64_t record, const CalendarItem& item) {
    // Kind Journal on a calendar page or a reminder is the sign that its title gave no date. The
    // notice goes to standard error so that it cannot get into an export written to standard
    // output.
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

// Each block is a heading line, the text if there is one, and an empty line. Only a calendar page
// with a readable date is headed by its title alone; others are headed by their record number,
// counted from 1, except the note pad, which has a fixed heading.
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
    // Indented by eight, the width the labels above are padded to, so the notes line up under the
    // values.
    for (const std::string& line : contact.Notes) text += "        " + line + "\n";
    return text + "\n";
}

class Exporter {
  public:
    Exporter(Format format, std::string identity, std::string output)
        : Kind(format), Identity(std::move(identity)), Path(std::move(output)), Stamp(StampNow()) {}

    bool Run(const std::vector<Module>& modules);

  private:
    bool Stream(const std::vector<Module>& modules);
    bool CsvFiles(const std::vector<Module>& modules);
    bool Vdir(const std::vector<Module>& modules);
    bool VdirFile(const std::string& folder, const std::string& uid, const char* extension,
                  const std::string& text, std::set<std::string>& written);
    void PruneVdir(const std::string& folder, Module module, const char* extension,
                   const std::set<std::string>& written);

    Format Kind;
    std::string Identity;
    // A file for the stream formats, where empty means standard output, and a folder for csv and
    // vdir.
    std::string Path;
    std::string Stamp;
};

// The default takes in vcf, ics and txt, the three formats that end up in one file.
bool Exporter::Run(const std::vector<Module>& modules) {
    switch (Kind) {
    case Format::Csv: return CsvFiles(modules);
    case Format::Vdir: return Vdir(modules);
    default: return Stream(modules);
    }
}

// vcf, ics and txt: one file, or standard output.
bool Exporter::Stream(const std::vector<Module>& modules) {
    Output out;
    if (!out.Open(Path)) return false;
    bool ok = true;
    // Head and foot are written once around all the modules, so an ics export is a single calendar
    // however many modules it holds.
    if (Kind == Format::Ics) out.Write(CalendarHead());
    for (Module module : modules) {
        if (module == Module::Phone) {
            // Reached when the phone book is exported along with other modules: it is passed over,
            // since ExportCommand refuses ics only when nothing else was asked for.
            if (Kind == Format::Ics) continue;
            // The visit stands to the left of the && so that it runs even after an earlier module
            // failed. The other way round, one failure would silently drop the modules after it.
            ok = VisitContacts(Identity,
                               [&](int64_t, ContactItem& contact) {
                                   out.Write(Kind == Format::Vcf ? WriteVCard(contact)
                                                                 : ContactBlock(contact));
                               }) &&
                 ok;
            continue;
        }
        // The counterpart for vcf: the other modules are passed over and only the phone book is
        // written.
        if (Kind == Format::Vcf) continue;
        if (Kind == Format::Txt) out.Write(std::string("== ") + InfoOf(module).Name + " ==\n\n");
        ok = VisitNoteItems(module, Identity,
                            [&](int64_t record, CalendarItem& item) {
                                if (Kind == Format::Ics) {
                                    SayUndated(module, record, item);
                                    out.Write(CalendarComponent(item, Stamp));
                                } else {
                                    out.Write(TextBlock(module, record, item));
                                }
                            }) &&
             ok;
    }
    if (Kind == Format::Ics) out.Write(CalendarFoot());
    // Close comes first so that it is called even when a visit has failed.
    return out.Close() && ok;
}

bool Exporter::CsvFiles(const std::vector<Module>& modules) {
    if (!MakeFolder(Path)) return false;
    bool ok = true;
    for (Module module : modules) {
        Output out;
        // The file is named after the module because the import takes the module from that name
        // for rows without a UID of this data set.
        if (!out.Open(Path + "/" + InfoOf(module).Name + ".csv")) return false;
        if (module == Module::Phone) {
            out.Write(CsvRow(ContactCsvHeader()));
            ok = VisitContacts(Identity,
                               [&](int64_t, ContactItem& contact) {
                                   out.Write(CsvRow(ContactCsvFields(contact)));
                               }) &&
                 ok;
        } else {
            out.Write(CsvRow({std::begin(NoteCsvHeader), std::end(NoteCsvHeader)}));
            ok = VisitNoteItems(
                     module, Identity,
                     [&](int64_t, CalendarItem& item) {
                         out.Write(CsvRow({item.Uid, IsoDate(item), item.Title, item.Description}));
                     }) &&
                 ok;
        }
        ok = out.Close() && ok;
    }
    return ok;
}

bool Exporter::VdirFile(const std::string& folder, const std::string& uid, const char* extension,
                        const std::string& text, std::set<std::string>& written) {
    const std::string name = uid + extension;
    // The name is noted before the write and whatever its result, so that PruneVdir never removes
    // the older file of an item whose new one could not be written.
    written.insert(name);
    bool changed = false;
    return WriteIfChanged(folder + "/" + name, text, changed);
}

// Files of this data set's module that no item was written to: items gone from the data.
void Exporter::PruneVdir(const std::string& folder, Module module, const char* extension,
                         const std::set<std::string>& written) {
    // Deletes a file only if its name has the right extension, the rest reads as an item UID, that
    // UID has this identity and this module, and no item was written under it in this run. Files
    // put there by other programs or from another data set stay.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string ext = extension;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // A name no longer than the extension has no room for a UID, and this test also keeps the
        // subtraction in the next line from wrapping around.
        if (name.size() <= ext.size() ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
            continue;
        std::string identity;
        Module owner{};
        int64_t record = 0;
        if (!ReadItemUid(name.substr(0, name.size() - ext.size()), identity, owner, record) ||
            identity != Identity || owner != module || written.count(name) != 0)
            continue;
        unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

bool Exporter::Vdir(const std::vector<Module>& modules) {
    if (!MakeFolder(Path)) return false;
    bool ok = true;
    for (Module module : modules) {
        const std::string folder = Path + "/" + InfoOf(module).Name;
        if (!MakeFolder(folder)) return false;
        std::set<std::string> written;
        const char* extension = module == Module::Phone ? ".vcf" : ".ics";
        // Kept apart from ok: read says whether the module's records were all visited, ok also
        // whether the files could be written. Pruning depends on read alone, since failed writes
        // are already in the written set.
        bool read = true;
        if (module == Module::Phone) {
            read = VisitContacts(Identity, [&](int64_t, ContactItem& contact) {
                ok = VdirFile(folder, contact.Uid, extension, WriteVCard(contact), written) && ok;
            });
        } else {
            read = VisitNoteItems(module, Identity, [&](int64_t record, CalendarItem& item) {
                SayUndated(module, record, item);
                ok = VdirFile(folder, item.Uid, extension, CalendarOfOne(item, Stamp), written) &&
                     ok;
            });
        }
        // Only a module read whole says which items are gone.
        if (read) PruneVdir(folder, module, extension, written);
        ok = ok && read;
    }
    return ok;
}

} // namespace

std::string ExportIdentity() {
    // True lets the identity be made when there is none yet; the import passes false and only
    // looks.
    std::string identity = DataSetIdentity(true);
    if (!identity.empty()) return identity;
    // Without a file of its own, the identity comes from where the data is.
    Complain(std::string("cannot keep an identity in ") + IdentityFileName +
             " of the data directory; the UIDs are made from its path");
    return IdentityOfPath(DataDirectoryName());
}

int ExportCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--module", true}, {"--output", true}}, parsed)) return ExitFailed;
    if (parsed.Rest.size() != 1) {
        Complain("export wants one FORMAT: vcf, ics, csv, txt or vdir (see export --help)");
        return ExitFailed;
    }
    const FormatInfo* format = nullptr;
    for (const FormatInfo& f : Formats)
        if (parsed.Rest[0] == f.Name) format = &f;
    if (format == nullptr) {
        Complain("no format " + parsed.Rest[0] + ": vcf, ics, csv, txt or vdir");
        return ExitFailed;
    }
    std::vector<Module> modules;
    if (!ModulesNamed(parsed, modules)) return ExitFailed;
    // No --module means all of them, in the order of the table.
    if (modules.empty())
        for (const ModuleInfo& info : Modules) modules.push_back(info.Id);
    // The command runs in the data directory, so a relative path has to be resolved from where the
    // program was started. The next test relies on a missing --output still being empty here.
    const std::string output = FromStart(parsed.Value("--output"));
    if (format->NeedsFolder && output.empty()) {
        Complain(std::string("export ") + format->Name + " needs --output DIR");
        return ExitFailed;
    }
    if (format->Id == Format::Vcf &&
        std::find(modules.begin(), modules.end(), Module::Phone) == modules.end()) {
        Complain("vcf holds the phone book only: add --module phone");
        return ExitFailed;
    }
    if (format->Id == Format::Ics &&
        std::none_of(modules.begin(), modules.end(), IsCalendarModule)) {
        Complain("ics holds no phone book: export it as vcf");
        return ExitFailed;
    }
    std::string why;
    const bool calendars = std::any_of(modules.begin(), modules.end(), IsCalendarModule);
    // The codec is asked for only when calendar components will be written, so a vdir of the phone
    // book alone works without it.
    if ((format->Id == Format::Ics || (format->Id == Format::Vdir && calendars)) &&
        !CalendarCodecReady(why)) {
        Complain("iCalendar cannot be written: " + why);
        return ExitFailed;
    }
    // The identity is fetched after all the refusals because doing so may create its file, which a
    // rejected command should not leave behind.
    Exporter exporter(format->Id, ExportIdentity(), output);
    return exporter.Run(modules) ? ExitDone : ExitFailed;
}
