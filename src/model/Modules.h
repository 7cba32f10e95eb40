// The organiser's modules as the data tool sees them, one row each: the data file and its
// records, the items they hold, and where those items go in the open formats and a vdir.
// The commands look a module's ways up here rather than telling the modules apart.
#pragma once
#include "model/Items.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class Module { Phone, Calendar, Reminders, Todo, Facts, Journal, Note };

// The open format a module's items are written in, one item a file.
enum class Codec { VCard, ICalendar };

struct ModuleInfo {
    Module Id;
    const char* Name;       // as the command line and the UIDs name it
    const char* FileName;   // the data file
    uint32_t RecordSize;    // the bytes of one of its records
    const char* RecordWord; // what a report calls one of its records
    int CreatedRecords;     // the empty records the organiser creates the file with
    int LineWidth;          // characters in a line of its pages (0: no pages)
    int FirstRecord;        // the first record that holds an item
    int Slots;              // records that can hold items; 0 for no limit
    Codec Format;           // contacts (vCard) or calendar items (iCalendar)
    const char* Extension;  // of its item files
    // The kind of calendar item from elsewhere that goes to it, which is also the kind of its
    // records that sync carries (a page or reminder without a date stays out); none for the
    // modules no such item goes to (the phone book, facts, note pad).
    std::optional<CalendarKind> Kind;
    // The collection of the vdir that sync keeps its items in; nullptr for a module not synced.
    const char* Collection;
};

constexpr int ListSlots = 15; // slots of the reminder, to-do and vital statistics lists
extern const std::array<ModuleInfo, 7> Modules; // in the order exports list them
// The names of the modules, as a complaint about a wrong one lists them.
constexpr const char* ModuleNames = "phone, calendar, reminders, todo, facts, journal or note";

const ModuleInfo& InfoOf(Module module);
// The module a name given on the command line stands for; false for none.
bool ModuleNamed(std::string_view name, Module& module);
// The module calendar items of the kind from elsewhere go to; none for a kind none takes.
std::optional<Module> ModuleReceiving(CalendarKind kind);
