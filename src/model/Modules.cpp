/*
 * One constant table describes the modules, and the lookups find a row by enum value, by name or
 * by the kind of calendar item taken.
 */
#include "model/Modules.h"

#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

// Rows must stand in the enum's order, since InfoOf indexes by it. Line width also sets where text
// lies in a record: row r starts at byte 1 + r * width, so the calendar's second row begins at
// byte 50.
const std::array<ModuleInfo, 7> Modules = {{
    // module, name, file, record size and word, records at creation, line width, first item
    // record, slots, codec and extension, kind taken from elsewhere, sync collection
    {Module::Phone, "phone", PhoneFileName, PhoneRecordSize, "entry", 1, 0, 0, 0, Codec::VCard,
     ".vcf", std::nullopt, "contacts"},
    // Today's page is looked for from record 1 on.
    {Module::Calendar, "calendar", "HAPPOINT.dat", NoteRecordSize, "record", 2, 49, 1, 0,
     Codec::ICalendar, ".ics", CalendarKind::Page, "calendar"},
    {Module::Reminders, "reminders", "HREMIND.DAT", NoteRecordSize, "record", 16, 54, 0, ListSlots,
     Codec::ICalendar, ".ics", CalendarKind::Reminder, "calendar"},
    {Module::Todo, "todo", "HTODO.DAT", NoteRecordSize, "record", 16, 54, 0, ListSlots,
     Codec::ICalendar, ".ics", CalendarKind::Todo, "tasks"},
    {Module::Facts, "facts", "HFACTS.DAT", NoteRecordSize, "record", 16, 54, 0, ListSlots,
     Codec::ICalendar, ".ics", std::nullopt, nullptr},
    {Module::Journal, "journal", "HJOURNAL.DAT", NoteRecordSize, "record", 1, 54, 0, 0,
     Codec::ICalendar, ".ics", CalendarKind::Journal, nullptr},
    {Module::Note, "note", "Hnote.dat", NoteRecordSize, "record", 1, 54, 0, 1, Codec::ICalendar,
     ".ics", std::nullopt, nullptr},
}};

const ModuleInfo& InfoOf(Module module) {
    return Modules[static_cast<std::size_t>(module)];
}

bool ModuleNamed(std::string_view name, Module& module) {
    for (const ModuleInfo& info : Modules)
        if (name == info.Name) {
            // Written only on a match; an unknown name leaves the caller's value as it was.
            module = info.Id;
            return true;
        }
    return false;
}

// A row with no kind equals none asked for, so phone, facts and note are never returned.
std::optional<Module> ModuleReceiving(CalendarKind kind) {
    for (const ModuleInfo& info : Modules)
        if (info.Kind == kind) return info.Id;
    return std::nullopt;
}
