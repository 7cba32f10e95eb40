// Items as records: UTF-8 fitted into the fields of code page 437, and each item placed in the
// record it belongs to, one of this data set's own back in its record, any other where the
// organiser would have put it. model/Records.h is the other way.
#pragma once
#include "model/ChangedFiles.h"
#include "model/Items.h"
#include "model/Modules.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Every change a text went through on its way into a field is one line of report, naming what.
class FitReport {
  public:
    explicit FitReport(std::vector<std::string>& lines) : Lines(lines) {}
    // Fits utf8 into at most capacity bytes of code page 437.
    std::string Fit(std::string_view utf8, std::size_t capacity, const std::string& what);
    void Note(const std::string& line) { Lines.push_back(line); }

  private:
    std::vector<std::string>& Lines;
};
// The entry's twelve texts from the contact. A contact from elsewhere (one with kept fields or
// its card's text) gets its note lines in order of use: kept ways to reach it, kept address
// parts, its NOTE (a long line carried on over the free lines), the rest; short fields share
// a line, every line as wide as the phone screen shows, and the report says where each field
// went, which found no room and what was cut. Our own entries' note lines come back as they
// were: past the sixth and past a note line's width joined and cut, as the report says.
// Bytes past each length are zero.
PhoneRecord EntryOf(const ContactItem& contact, FitReport& fit, const std::string& what);
// The lines laid into Body positions 1-1500 at the width, a line longer than the width
// carried on to the next ones (broken at a blank where it can be); what does not fit is cut.
// Position 0 is left as it is.
void SetBodyLines(NoteRecord& record, const std::vector<std::string>& cp437Lines, int width,
                  FitReport& fit, const std::string& what);
// Text split at its newlines (CR LF, LF or CR) and fitted line by line.
std::vector<std::string> FittedLines(std::string_view utf8, FitReport& fit,
                                     const std::string& what);

// An item read from a file, on its way into the records.
struct ImportItem : Item {
    std::string Source; // where it came from, for the report
    // The module a row of our own CSV export belongs to by its file's name.
    bool HasFallback = false;
    Module Fallback = Module::Journal;
};

// Places items in records: one of this data set's own (by its UID) is written back to its
// record, any other goes where the organiser would put it. A record that cannot be read fails
// the placing (false), never taken for an empty one.
class Importer {
  public:
    Importer(ChangedFiles& files, std::string identity, std::vector<std::string>& report);

    // The identity of our own UIDs from now on: an import into a data set that holds none
    // takes the one of the export it reads.
    void AdoptIdentity(const std::string& identity) { Identity = identity; }
    // The item placed: with forcedRecord >= 0 in that record of forcedModule, whatever its UID
    // says; else where TargetOf says. placed tells the record (-1 for an item left out).
    bool Place(const ImportItem& item, int64_t forcedRecord, Module forcedModule, int64_t& placed);
    // The module an item goes to, and its record when it is one of ours (else -1).
    Module TargetOf(const ImportItem& item, int64_t& record) const;
    // The next free entry or slot of the module, -1 when there is none; false when a record
    // could not be read.
    bool FreeSlot(Module module, int64_t& slot);

    int Added = 0, Updated = 0, Left = 0;

  private:
    bool Contact(const ImportItem& item, int64_t forcedRecord, int64_t& placed);
    bool Note(const ImportItem& item, int64_t forcedRecord, Module forcedModule, int64_t& placed);
    bool OwnRecord(const std::string& uid, Module& module, int64_t& record) const;
    std::string TitleFor(Module module, const CalendarItem& item, const std::string& what);
    std::vector<std::string> LinesFrom(const CalendarItem& item, const std::string& what);
    bool FindPages();
    void Say(const std::string& line);

    ChangedFiles& Files;
    std::string Identity;
    std::vector<std::string>& Report;
    FitReport Fit;
    std::map<Module, int64_t> NextFree;    // where the search for a free slot goes on
    std::map<std::string, int64_t> PageOf; // date text -> page
    bool PagesRead = false;
};
