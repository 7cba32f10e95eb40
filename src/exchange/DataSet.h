// The organiser's data files as items: which file each module keeps, the stable UID of every
// record, and the conversions between records (code page 437) and items (UTF-8).
#pragma once
#include "exchange/Items.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class Module { Phone, Calendar, Reminders, Todo, Facts, Journal, Note };

struct ModuleInfo {
    Module Id;
    const char* Name;     // as the command line and the UIDs name it
    const char* FileName; // the data file
    int CreatedRecords;   // the empty records the organiser creates the file with
    int LineWidth;        // characters in a line of its pages (0: no pages)
    int FirstRecord;      // the first record that holds an item
    int Slots;            // records that can hold items; 0 for no limit
};

constexpr int ListSlots = 15; // slots of the reminder, to-do and vital statistics lists
extern const std::array<ModuleInfo, 7> Modules; // in the order exports list them

const ModuleInfo& InfoOf(Module module);
// The module a name given on the command line stands for; false for none.
bool ModuleNamed(std::string_view name, Module& module);

// The data set's identity: 32 hexadecimal digits in ".paperlantern-id" of the data directory,
// made at the first export, so that UIDs of this data set never meet those of another.
constexpr const char* IdentityFileName = ".paperlantern-id";
// The identity; empty when there is none yet (and makeIt is false, or the new one cannot be
// kept) or it cannot be read. Only where there is no identity file is one made.
std::string DataSetIdentity(bool makeIt);
// The identity the file holds (empty when it holds none): DosOk, DosFileNotFound when there
// is no file, any other code when it is there but cannot be read.
[[nodiscard]] int ReadDataSetIdentity(std::string& identity);
// The identity file staged for a commit of several files (its line written), only where there
// is none: DosAccessDenied when there is one.
[[nodiscard]] int StageDataSetIdentity(StagedFile& staged, const std::string& identity);
// Writes the identity file alone, only where there is none.
bool WriteDataSetIdentity(const std::string& identity);
bool IsIdentity(std::string_view text);

// FNV-1a of the text: a change detector, not a guard against anyone.
uint64_t TextHash(std::string_view text);
// The identity of a data directory where none can be kept (a read-only one): made from its
// path, so that it stays the same as long as the directory does.
std::string IdentityOfPath(const std::string& path);

// "<identity>-<module>-<record>": the same record of the same data set always has the same UID.
std::string ItemUid(const std::string& identity, Module module, int64_t record);
// A UID ItemUid made, taken apart; false for any other text.
bool ReadItemUid(std::string_view uid, std::string& identity, Module& module, int64_t& record);

// A pass over a module's file may go on: it opened, or there is no such file (a module the
// organiser has not made yet has nothing in it). Any other failure is said on standard error.
bool Readable(const RecordScan& scan, std::string_view fileName);

// Removes the copies a write of the data files left when it was killed before its renames;
// only while the data directory's lock is held, so that no write of another is under way.
// The DOS error of the first that could not be removed.
[[nodiscard]] int RemoveStaleDataCopies();

// Reading: texts as UTF-8.
bool IsFreeEntry(const PhoneRecord& entry); // no name: Add reuses it
ContactItem ContactOf(const PhoneRecord& entry);
// A note record that holds nothing: blank Title and blank Body.
bool IsBlankRecord(const NoteRecord& record);
// Body positions 1-1500 in lines of the width, as the editor lays them out (the lines past
// the screen's hold text that line insertions pushed out of view); empty cells are blanks,
// each line's trailing blanks and the trailing empty lines are left out.
std::vector<std::string> BodyLines(const NoteRecord& record, int width);
std::string Joined(const std::vector<std::string>& lines); // with "\n" between
std::string FirstLine(const std::string& text);            // the first with text
// The record as an item of its module (Phone excepted), with its date where it has one:
// a page whose Title is no date text, and a reminder whose date the start-up check cannot
// read, become dateless Journal items that keep the Title.
CalendarItem NoteItemOf(Module module, const NoteRecord& record);
// The year a reminder's recurrence is written from: a leap year, so 29 February recurs.
constexpr int ReminderBaseYear = 2000;
// The reminder's description: its Title past "m/d - ", or the whole Title.
std::string ReminderDescription(std::string_view title);

// One pass over a module's file, each item handed over with its record number and its UID of
// the identity: contacts for the phone book, calendar items for the other modules. Free
// entries and blank records are passed over. False when the file cannot be read (said on
// standard error); a missing file has no items.
using ContactVisit = std::function<void(int64_t record, ContactItem& contact)>;
using NoteVisit = std::function<void(int64_t record, CalendarItem& item)>;
bool VisitContacts(const std::string& identity, const ContactVisit& visit);
bool VisitNoteItems(Module module, const std::string& identity, const NoteVisit& visit);

// Writing: UTF-8 fitted into the fields; every change a text went through is one line of
// report, naming what.
class FitReport {
  public:
    explicit FitReport(std::vector<std::string>& lines) : Lines(lines) {}
    // Fits utf8 into at most capacity bytes of code page 437.
    std::string Fit(std::string_view utf8, std::size_t capacity, const std::string& what);
    void Note(const std::string& line) { Lines.push_back(line); }

  private:
    std::vector<std::string>& Lines;
};
// The entry's twelve texts from the contact; note lines past the sixth and past a note
// line's width are joined and cut, as the report says. Bytes past each length are zero.
PhoneRecord EntryOf(const ContactItem& contact, FitReport& fit, const std::string& what);
// The lines laid into Body positions 1-1500 at the width, a line longer than the width
// carried on to the next ones (broken at a blank where it can be); what does not fit is cut.
// Position 0 is left as it is.
void SetBodyLines(NoteRecord& record, const std::vector<std::string>& cp437Lines, int width,
                  FitReport& fit, const std::string& what);
// Text split at its newlines (CR LF, LF or CR) and fitted line by line.
std::vector<std::string> FittedLines(std::string_view utf8, FitReport& fit,
                                     const std::string& what);
// A reminder Title for a month, a day and a description, typed as the start-up check reads
// it: two-digit month and day.
std::string ReminderTitle(int month, int day, std::string_view cp437Description);
