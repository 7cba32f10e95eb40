// Golden screens: every screen and dialog of the organiser, at the moment it waits for
// input, compared pixel for pixel with a PNG kept in tests/fixtures/golden/.
//
// After an intended change of drawing, rewrite the pictures with `make golden` (or run this
// suite with PAPERLANTERN_REWRITE_GOLDEN=1) and look at each changed PNG before committing.
#include "Headless.h"
#include "phonebook/PhoneFixture.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <png.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// A file put into the run's directory before the organiser starts.
struct DataFile {
    // The name is used as given, so on a case-sensitive file system it must have the organiser's
    // own spelling, such as Hnote.dat beside HTODO.DAT.
    std::string Name;
    std::string Bytes;
};

// An environment variable set for one run; the value is a path inside the run's directory.
struct Variable {
    std::string Name;
    // ScopedEnvironment turns this into a full path with dir.File, so the printer or port opened
    // is a file of the run and not a device of the machine.
    std::string PathInDir;
};

// The rows of Cases() fill these fields by position and leave out trailing ones, so a new field
// belongs at the end with a default. A row that needs a later field must spell out those before
// it: the printer rows repeat the exit code 70 to reach Environment.
struct GoldenCase {
    std::string Name; // also the picture's file name
    std::vector<DataFile> Files;
    std::string Script; // the harness adds "shot NAME.png" at its end
    int ExitCode = 70;  // the script ends while the organiser waits
    std::vector<Variable> Environment = {};
    // Handed to RunHeadless. It is false in the two rows that picture the organiser without its
    // help file.
    bool WithHelp = true;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter of a
// failing test; without it the struct would be shown as raw bytes.
void PrintTo(const GoldenCase& golden, std::ostream* out) {
    *out << golden.Name;
}

// ---- Data files, built byte for byte ------------------------------------------------------

// A note record whose page holds the lines, each lineLength characters wide from position 1.
NoteRecord Note(const std::string& title, const std::vector<std::string>& lines = {},
                std::size_t lineLength = 54) {
    // Zeroed first, so bytes that neither the title nor a line covers are the same in every run
    // and the files come out identical.
    NoteRecord record{};
    SetText(record.Title, title);
    for (std::size_t r = 0; r < lines.size(); ++r)
        std::memcpy(record.Body + 1 + r * lineLength, lines[r].data(),
                    std::min(lines[r].size(), lineLength));
    return record;
}

std::string NoteBytes(const std::vector<NoteRecord>& records) {
    // The file is the records' memory one after another, so its layout follows NoteRecord exactly
    // and changes with it. No records give an empty file; the copy is then skipped, since data()
    // of an empty vector may be null.
    std::string bytes(records.size() * sizeof(NoteRecord), '\0');
    if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
}

// A slot list file: sixteen records, the first ones carrying the given slots.
std::string SlotBytes(std::vector<NoteRecord> slots) {
    // Resizing a by-value copy pads the list with zeroed records up to 16, so three given slots
    // are followed by thirteen empty ones. A list longer than 16 would lose its tail here.
    slots.resize(16, NoteRecord{});
    return NoteBytes(slots);
}

// dezo.cfg with the colours, the mouse switch and the start-up displays given.
struct Colours {
    // The defaults let a case state just what it changes: Config({}, 1) alters the mouse switch
    // alone and {.MenuBar = 3} one colour. Designated initialisers must follow the order of
    // declaration, so reordering these members breaks the callers that use them.
    int ScreenBackground = 1, ScreenForeground = 0, WindowBackground = 7, WindowForeground = 0;
    int Bar = 7, MenuBar = 8;
};

DataFile Config(const Colours& c, int mouseOff = 0, int displayOption = 4) {
    std::string text;
    for (const std::string& line :
         {std::string(), std::string("9"), std::to_string(c.ScreenBackground),
          std::to_string(c.ScreenForeground), std::to_string(c.WindowBackground),
          std::to_string(c.WindowForeground), std::to_string(c.Bar), std::string("1"),
          std::string("0"), std::string(), std::string(" "), std::string("0"),
          std::to_string(c.MenuBar), std::to_string(mouseOff), std::to_string(displayOption)})
        text += line + "\r\n";
    return {"dezo.cfg", text};
}

// Every colour setting different from the defaults, from each other and from the fixed
// colours the screens draw with, so drawing that takes the wrong setting shows.
DataFile Colourful() {
    // The mouse switch and the display option keep Config's defaults, so a case with this file
    // differs from its plain twin in colours alone.
    return Config({.ScreenBackground = 5,
                   .ScreenForeground = 10,
                   .WindowBackground = 11,
                   .WindowForeground = 12,
                   .Bar = 3,
                   .MenuBar = 6});
}

// The third line is empty and leaves a blank row in the middle of the page. Start-up shows this
// note, so scripts that go on to the note pad press Space before n.
DataFile NotePage() {
    return {"Hnote.dat", NoteBytes({Note("", {"Shopping: bread, milk, two lemons",
                                              "Ring the garage about the brakes", "",
                                              "Library books due on Friday"})})};
}

// Pages on 12, 20 (twice) and 29 January and on 2 February 1993; none on the 5th or 15th.
DataFile Appointments(bool today = false) {
    // Two untitled records come before the dated pages, so the first appointment is the third
    // record of the file.
    std::vector<NoteRecord> records = {Note(""), Note("")};
    // Appointment rows are 49 characters wide, not Note's default 54: the second line here starts
    // at Body[50]. With the wrong width the lines after the first would be drawn out of place. The
    // titles are dates without leading zeros, unlike those of the reminders.
    records.push_back(Note("1/12/93", {"10:00 Dentist", "14:30 Budget meeting, room 4"}, 49));
    records.push_back(Note("1/20/93", {"Anna's birthday"}, 49));
    records.push_back(Note("1/20/93", {"Dinner at eight"}, 49));
    records.push_back(Note("1/29/93", {"Pay the rent"}, 49));
    records.push_back(Note("2/2/93", {"Car service"}, 49));
    // This page matches the 5 January 1993 set by the StartupAppointment script. The calendar
    // cases set to that day leave it out, so start-up has no page of the day to show and their
    // first key goes to the main screen.
    if (today) records.push_back(Note("1/5/93", {"09:30 Train to the coast"}, 49));
    return {"HAPPOINT.dat", NoteBytes(records)};
}

// The find cases depend on these words: "cat" stands on the second page, so the search has to
// leave the first, and "zebra" stands on none, so it runs to the last record. Keep both true when
// changing the text.
DataFile Journal() {
    return {"HJOURNAL.DAT", NoteBytes({Note("", {"Monday. Rain all day; finished the shelves."}),
                                       Note("", {"Tuesday. The neighbours' cat came in again",
                                                 "and slept on the sofa."}),
                                       Note("", {"Wednesday. Long walk by the river."})})};
}

// Four slots are filled and twelve are zero, so the 6 typed by the move cases names an empty slot.
// The third record has a title but no text.
DataFile Todo() {
    return {"HTODO.DAT", SlotBytes({Note("Paint the garden fence", {"Buy primer first."}),
                                    Note("Renew the passport", {"Photos: two, signed."}),
                                    Note("Sort the tax papers"),
                                    Note("Fix the kitchen tap", {"Washer size 1/2 inch."})})};
}

// The titles begin with month and day in two digits each, then the subject. The update cases type
// the same parts one after another: 02, 15, Flowers.
DataFile Reminders() {
    return {"HREMIND.DAT", SlotBytes({Note("02/14 - Flowers for Anna", {"Order by the 10th."}),
                                      Note("03/17 - Insurance renewal", {"Policy 4471-B"}),
                                      Note("12/25 - Christmas")})};
}

// The title that matches the script's 5 January is in the second slot, so start-up has to look
// past the first record to show it.
DataFile TodaysReminder() {
    return {"HREMIND.DAT", SlotBytes({Note("02/14 - Flowers for Anna"),
                                      Note("01/05 - Dentist at 10", {"Bring the x-rays."})})};
}

DataFile Facts() {
    return {"HFACTS.DAT", SlotBytes({Note("Blood group: A positive", {"Donor card no. 5521."}),
                                     Note("Shoe size 9"), Note("Doctor: Dr Hale 555-0199")})};
}

PhoneRecord Person(const std::string& name, const std::string& phone, const std::string& street,
                   const std::string& city, const std::string& state, const std::string& zip,
                   const std::string& note) {
    // Entry sets the name, phone and street; the remaining fields are added here. Just the first
    // note line is filled.
    PhoneRecord record = phonefixture::Entry(name, phone, street);
    SetText(record.City, city);
    SetText(record.State, state);
    SetText(record.Zip, zip);
    SetText(record.NoteLines[0], note);
    return record;
}

// The find cases type "sm", which occurs in all three names but in different ways: capitalised at
// the start of Smith, inside Osmond, and in small letters at the start of smart. The pictures
// therefore depend on how the search treats case and position. The cases also cover a phone number
// with text after it and an entry without a note.
DataFile Book() {
    return {"HPHONE.dat",
            phonefixture::BookBytes(
                {Person("Smith, Anna", "555-0142", "12 Elm Street", "Springfield", "IL", "62701",
                        "Sister-in-law; call after six."),
                 Person("Osmond, Lee", "555-0187 (work)", "4 Harbour Road", "Portland", "ME",
                        "04101", "Plumber."),
                 Person("smart, paul", "555-0110", "90 Hill Lane", "Dayton", "OH", "45402", "")})};
}

// Twenty-five entries: one full page of the list and five on the next.
DataFile LongBook() {
    std::vector<PhoneRecord> records;
    // The phone number is padded to two digits but the name is not: entry 3 is "Person number 3"
    // with 555-0103, entry 25 has 555-0125. Distinct names show in the picture which entries a
    // page holds and where the highlight stands.
    for (int i = 1; i <= 25; ++i) {
        std::string n = std::to_string(i);
        records.push_back(
            phonefixture::Entry("Person number " + n, "555-01" + (i < 10 ? "0" + n : n)));
    }
    return {"HPHONE.dat", phonefixture::BookBytes(records)};
}

// The six colour answers of the setup menu's colour dialog.
const std::string NewColours =
    "type 15\nkey Enter\ntype 1\nkey Enter\ntype 14\nkey Enter\ntype 4\nkey Enter\n"
    "type 2\nkey Enter\ntype 3\nkey Enter\n";

// The file lies directly in the run's directory, so it can be created when the printer is opened.
const std::vector<Variable> ReadyPrinter = {{"PAPERLANTERN_LPT1", "printer.txt"}};
// The directory in this path is not created by the test, so opening the printer fails, which the
// PhonePrinterError case needs.
const std::vector<Variable> MissingPrinter = {{"PAPERLANTERN_LPT1", "no-such-dir/printer"}};
const std::vector<Variable> Modem = {{"PAPERLANTERN_COM1", "modem.txt"}};

// Pattern n reached from the default 9 with F5 and F6.
std::string PatternKeys(int pattern) {
    std::string keys;
    // At most one of the two loops runs. Pattern 11 gives two F5 presses, pattern 7 two F6
    // presses, and 9 gives an empty script, which is why MainScreen stands for pattern 9 and has
    // no MainPattern row. The MainPattern16 row adds one more F5 to the seven made here, so its
    // picture fixes what a press beyond 16 shows.
    for (int p = 9; p < pattern; ++p) keys += "key F5\n";
    for (int p = 9; p > pattern; --p) keys += "key F6\n";
    return keys;
}

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. A row's name serves as test name and as picture file, so renaming a row also means
// renaming its PNG, or the test fails for want of a fixture.
const std::vector<GoldenCase>& Cases() {
    // A script has to leave the organiser waiting on the screen to be pictured, and must first
    // dismiss whatever start-up shows: the row without a help file presses Space before h. End a
    // non-empty script with a line break, because the shot command is appended directly to it. The
    // _Colours rows repeat the script of the plain row of the same name and put Colourful() before
    // its files.
    static const std::vector<GoldenCase> cases = {
        // Main screen, desktop patterns, More bar, time popup, help.
        {"MainScreen", {}, ""},
        {"MainPattern0", {}, PatternKeys(0)},
        {"MainPattern1", {}, PatternKeys(1)},
        {"MainPattern2", {}, PatternKeys(2)},
        {"MainPattern3", {}, PatternKeys(3)},
        {"MainPattern4", {}, PatternKeys(4)},
        {"MainPattern5", {}, PatternKeys(5)},
        {"MainPattern6", {}, PatternKeys(6)},
        {"MainPattern7", {}, PatternKeys(7)},
        {"MainPattern8", {}, PatternKeys(8)},
        {"MainPattern10", {}, PatternKeys(10)},
        {"MainPattern11", {}, PatternKeys(11)},
        {"MainPattern12", {}, PatternKeys(12)},
        {"MainPattern16", {}, PatternKeys(16) + "key F5\n"},
        {"MoreBar", {}, "key m\n"},
        {"TimePopup", {}, "time 14:35\nkey F2\n"},
        {"TimePopupFromMoreBar", {}, "time 00:05\nkey m\nkey F2\n"},
        {"MainHelp", {}, "key h\n"},

        // Start-up.
        {"StartupHelpMissing", {}, "", 70, {}, false},
        {"MainHelpWithoutHelpFile", {}, "key Space\nkey h\n", 70, {}, false},
        {"StartupReminder", {TodaysReminder()}, "date 1993-01-05\n"},
        {"StartupAppointment", {Appointments(true)}, "date 1993-01-05\n"},
        {"StartupNote", {NotePage()}, "date 1993-01-05\n"},

        // Note pad.
        {"NotePadEmpty", {}, "date 1993-01-05\nkey n\n"},
        {"NotePadText", {NotePage()}, "date 1993-01-05\nkey Space\nkey n\n"},
        {"NotePadEditing",
         {NotePage()},
         "date 1993-01-05\nkey Space\nkey n\nkey u\nkey Down\nkey Down\ntype Post the "
         "letters\n"},
        {"NotePadOverwrite", {NotePage()}, "date 1993-01-05\nkey Space\nkey n\nkey u\nkey Ins\n"},
        {"NotePadDeleteQuestion", {NotePage()}, "date 1993-01-05\nkey Space\nkey n\nkey d\n"},
        {"NotePadHelp", {}, "key n\nkey h\n"},

        // Appointment calendar.
        {"CalendarEmpty", {}, "date 1993-01-05\nkey c\n"},
        {"CalendarPages", {Appointments()}, "date 1993-01-15\nkey c\n"},
        {"CalendarNextDay", {Appointments()}, "date 1993-01-15\nkey c\nkey Right\n"},
        {"CalendarNextWeek", {Appointments()}, "date 1993-01-15\nkey c\nkey Down\n"},
        {"CalendarNextMonth", {Appointments()}, "date 1993-01-15\nkey c\nkey PgDn\n"},
        {"CalendarPreviousMonth", {Appointments()}, "date 1993-01-15\nkey c\nkey PgUp\n"},
        {"CalendarNextYear", {Appointments()}, "date 1993-01-15\nkey c\nkey End\n"},
        {"CalendarPreviousYear", {Appointments()}, "date 1993-01-15\nkey c\nkey Home\n"},
        {"CalendarPageView", {Appointments()}, "date 1993-01-05\nkey c\nkey Down\nkey Enter\n"},
        {"CalendarPageEditing",
         {Appointments()},
         "date 1993-01-05\nkey c\nkey Down\nkey u\nkey Down\nkey Down\ntype 17:00 Haircut\n"},
        {"CalendarNewPage",
         {Appointments()},
         "date 1993-01-05\nkey c\nkey Right\nkey a\ntype Call the plumber\n"},
        {"CalendarDeleteQuestion", {Appointments()}, "date 1993-01-05\nkey c\nkey Down\nkey d\n"},
        {"CalendarEraseQuestion", {Appointments()}, "date 1993-01-05\nkey c\nkey Alt+F10\n"},
        {"CalendarHelp", {}, "date 1993-01-05\nkey c\nkey h\n"},
        {"TimePopupAfterErase",
         {Appointments()},
         "date 1993-01-05\ntime 10:15\nkey c\nkey Alt+F10\nkey n\nkey Esc\nkey F2\n"},

        // Phone book.
        {"PhoneBookEmpty", {}, "key p\n"},
        {"PhoneBookEntries", {Book()}, "key p\n"},
        {"PhoneBookHighlightDown", {Book()}, "key p\nkey Down\nkey Down\n"},
        {"PhoneBookEditing", {Book()}, "key p\nkey u\nkey Down\ntype  ext 12\n"},
        {"PhoneBookAdding", {Book()}, "key p\nkey a\ntype Newman, Ray\n"},
        {"PhoneList", {LongBook()}, "key p\nkey l\n"},
        {"PhoneListHighlightDown", {LongBook()}, "key p\nkey l\nkey Down\nkey Down\nkey Down\n"},
        {"PhoneListNextPage", {LongBook()}, "key p\nkey l\nkey l\n"},
        {"PhoneFindQuestion", {Book()}, "key p\nkey f\ntype sm\n"},
        {"PhoneFindMatch", {Book()}, "key p\nkey f\ntype sm\nkey Enter\n"},
        {"PhonePrintMenu", {Book()}, "key p\nkey p\n", 70, ReadyPrinter},
        {"PhonePrinterError", {Book()}, "key p\nkey p\nkey Down\nkey Enter\n", 70, MissingPrinter},
        {"PhoneDialing", {Book()}, "key p\nkey Down\nkey Enter\n", 70, Modem},
        {"PhoneMoveQuestion", {Book()}, "key p\nkey m\ntype 2\n"},
        {"PhoneMoveOverwriteQuestion", {Book()}, "key p\nkey m\ntype 2\nkey Enter\n"},
        {"PhoneDeleteQuestion", {Book()}, "key p\nkey d\n"},
        {"PhoneHelp", {Book()}, "key p\nkey h\n"},

        // Journal.
        {"JournalEmpty", {}, "date 1993-01-05\nkey j\n"},
        {"JournalPages", {Journal()}, "date 1993-01-05\nkey j\n"},
        {"JournalFindBox", {Journal()}, "date 1993-01-05\nkey j\nkey f\ntype cat\n"},
        {"JournalFound", {Journal()}, "date 1993-01-05\nkey j\nkey f\ntype cat\nkey Enter\n"},
        {"JournalLastRecord",
         {Journal()},
         "date 1993-01-05\nkey j\nkey f\ntype zebra\nkey Enter\n"},
        {"JournalEditing",
         {Journal()},
         "date 1993-01-05\nkey j\nkey u\nkey Down\nkey Down\ntype Evening: letters.\n"},
        {"JournalNewPage", {Journal()}, "date 1993-01-05\nkey j\nkey a\ntype Thursday.\n"},
        {"JournalDeleteQuestion", {Journal()}, "date 1993-01-05\nkey j\nkey d\n"},
        {"JournalMoveQuestion", {Journal()}, "date 1993-01-05\nkey j\nkey PgDn\nkey m\ntype 1\n"},
        {"JournalMoveOverwriteQuestion",
         {Journal()},
         "date 1993-01-05\nkey j\nkey PgDn\nkey m\ntype 1\nkey Enter\n"},
        {"JournalHelp", {}, "date 1993-01-05\nkey j\nkey h\n"},

        // To-do list, reminder list, vital statistics.
        {"TodoList", {Todo()}, "key t\n"},
        {"TodoListSelection", {Todo()}, "key t\nkey Down\nkey Down\n"},
        {"TodoRecordView", {Todo()}, "key t\nkey Down\nkey Enter\n"},
        {"TodoUpdateSubject", {Todo()}, "key t\nkey Enter\nkey u\n"},
        {"TodoDeleteQuestion", {Todo()}, "key t\nkey d\n"},
        {"TodoMoveQuestion", {Todo()}, "key t\nkey m\ntype 6\n"},
        {"TodoMoveOverwriteQuestion", {Todo()}, "key t\nkey m\ntype 6\nkey Enter\n"},
        {"TodoHelp", {Todo()}, "key t\nkey h\n"},
        {"ReminderList", {Reminders()}, "key r\n"},
        {"ReminderRecordView", {Reminders()}, "key r\nkey Enter\n"},
        {"ReminderUpdateDate",
         {Reminders()},
         "key r\nkey Enter\nkey u\ntype 02\nkey Enter\ntype 15\nkey Enter\ntype Flowers\n"},
        {"ReminderUpdateText",
         {Reminders()},
         "key r\nkey Enter\nkey u\ntype 02\nkey Enter\ntype 15\nkey Enter\ntype Flowers\n"
         "key Enter\nkey Down\ntype Roses, not tulips.\n"},
        {"ReminderHelp", {Reminders()}, "key r\nkey h\n"},
        {"VitalStatistics", {Facts()}, "key v\n"},
        {"VitalStatisticsFromMoreBar", {Facts()}, "key m\nkey v\n"},
        {"VitalRecordView", {Facts()}, "key v\nkey Enter\n"},
        {"VitalUpdateSubject", {Facts()}, "key v\nkey Enter\nkey u\n"},
        {"VitalHelp", {Facts()}, "key v\nkey h\n"},

        // Calculator.
        {"CalculatorOpened", {}, "key F1\n"},
        {"CalculatorEntry", {}, "key F1\ntype 123.45\n"},
        {"CalculatorResult", {}, "key F1\ntype 2+3=\n"},
        {"CalculatorError", {}, "key F1\ntype 8/0=\n"},

        // Setup.
        {"SetupMenu", {}, "key s\n"},
        {"SetupMenuMouseOff", {Config({}, 1)}, "key s\n"},
        {"SetupMenuCyanMenuBar", {Config({.MenuBar = 3})}, "key s\n"},
        {"SetupMouseToggled", {}, "key s\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n"},
        {"SetupModemDialog", {}, "key s\nkey m\n"},
        {"SetupColourDialog", {}, "key s\nkey c\n"},
        {"SetupColourSaveQuestion", {}, "key s\nkey c\n" + NewColours},
        {"SetupDisplayOptions", {}, "key s\nkey d\n"},
        {"MainAfterColourChange", {}, "key s\nkey c\n" + NewColours + "key y\n"},

        // The same screens with every colour setting changed.
        {"MainScreen_Colours", {Colourful()}, ""},
        {"StartupReminder_Colours", {Colourful(), TodaysReminder()}, "date 1993-01-05\n"},
        {"StartupNote_Colours", {Colourful(), NotePage()}, "date 1993-01-05\n"},
        {"NotePadText_Colours", {Colourful(), NotePage()}, "date 1993-01-05\nkey Space\nkey n\n"},
        {"NotePadEditing_Colours",
         {Colourful(), NotePage()},
         "date 1993-01-05\nkey Space\nkey n\nkey u\nkey Down\nkey Down\ntype Post the "
         "letters\n"},
        {"CalendarPages_Colours", {Colourful(), Appointments()}, "date 1993-01-15\nkey c\n"},
        {"CalendarPageView_Colours",
         {Colourful(), Appointments()},
         "date 1993-01-05\nkey c\nkey Down\nkey Enter\n"},
        {"PhoneBookEntries_Colours", {Colourful(), Book()}, "key p\n"},
        {"PhoneBookEditing_Colours",
         {Colourful(), Book()},
         "key p\nkey u\nkey Down\ntype  ext 12\n"},
        {"PhoneList_Colours", {Colourful(), LongBook()}, "key p\nkey l\n"},
        {"PhonePrintMenu_Colours", {Colourful(), Book()}, "key p\nkey p\n", 70, ReadyPrinter},
        {"JournalPages_Colours", {Colourful(), Journal()}, "date 1993-01-05\nkey j\n"},
        {"TodoList_Colours", {Colourful(), Todo()}, "key t\n"},
        {"TodoRecordView_Colours", {Colourful(), Todo()}, "key t\nkey Down\nkey Enter\n"},
        {"TodoUpdateSubject_Colours", {Colourful(), Todo()}, "key t\nkey Enter\nkey u\n"},
        {"ReminderList_Colours", {Colourful(), Reminders()}, "key r\n"},
        {"ReminderRecordView_Colours", {Colourful(), Reminders()}, "key r\nkey Enter\n"},
        {"ReminderUpdateDate_Colours",
         {Colourful(), Reminders()},
         "key r\nkey Enter\nkey u\ntype 02\nkey Enter\ntype 15\nkey Enter\ntype Flowers\n"},
        {"VitalStatistics_Colours", {Colourful(), Facts()}, "key v\n"},
        {"CalculatorResult_Colours", {Colourful()}, "key F1\ntype 2+3=\n"},
        {"SetupColourDialog_Colours", {Colourful()}, "key s\nkey c\n"},
    };
    return cases;
}

// ---- Pictures -----------------------------------------------------------------------------

struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb; // three bytes a pixel, rows top first
};

// Uses libpng's simplified interface, which works in two steps: the first reads the header, the
// second the pixels. On failure the result is empty and error holds libpng's message; on success
// error is left untouched.
std::optional<Picture> ReadPng(const std::string& path, std::string& error) {
    png_image image{};
    // libpng refuses the structure unless it is zeroed and carries this version before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = image.message;
        return std::nullopt;
    }
    // Set between the two steps, this makes libpng convert whatever the file holds to three 8-bit
    // channels. A palette picture and a true-colour one with the same pixels therefore compare as
    // equal.
    image.format = PNG_FORMAT_RGB;
    Picture picture;
    picture.Width = static_cast<int>(image.width);
    picture.Height = static_cast<int>(image.height);
    // The size depends on the format as well as on width and height, so it can be taken only after
    // the format is set: a 4 by 2 picture needs 24 bytes.
    picture.Rgb.resize(PNG_IMAGE_SIZE(image));
    // The stride of 0 asks for rows packed without gaps from the top, the layout by which
    // Differences works out coordinates. The null pointers stand for no background colour and no
    // colour map.
    if (png_image_finish_read(&image, nullptr, picture.Rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

std::string RgbText(const uint8_t* pixel) {
    // The text takes seven characters and a terminator. Bytes 0, 170 and 255 give #00AAFF.
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", pixel[0], pixel[1], pixel[2]);
    return text;
}

// Empty when the pictures agree, otherwise what differs.
std::string Differences(const Picture& expected, const Picture& found) {
    // The sizes must agree before the pixels are compared: the loop below indexes both buffers by
    // the length of the expected one, and the coordinates are worked out from its width.
    if (expected.Width != found.Width || expected.Height != found.Height)
        return "size " + std::to_string(found.Width) + "x" + std::to_string(found.Height) +
               ", expected " + std::to_string(expected.Width) + "x" +
               std::to_string(expected.Height);
    std::size_t differing = 0, first = 0;
    // Steps a whole pixel at a time, so a pixel counts once however many of its channels differ.
    // The count goes up only when memcmp finds a difference, and its value before the increment is
    // 0 just once, which fixes first at the earliest differing byte offset.
    for (std::size_t i = 0; i < expected.Rgb.size(); i += 3)
        if (std::memcmp(&expected.Rgb[i], &found.Rgb[i], 3) != 0 && differing++ == 0) first = i;
    if (differing == 0) return {};
    // Turns the byte offset into a pixel number, then into column and row. In a picture 640 wide,
    // offset 3846 is pixel 1282, which lies at (2, 2).
    std::size_t pixel = first / 3;
    return std::to_string(differing) + " pixels differ; the first at (" +
           std::to_string(pixel % static_cast<std::size_t>(expected.Width)) + ", " +
           std::to_string(pixel / static_cast<std::size_t>(expected.Width)) + "): expected " +
           RgbText(&expected.Rgb[first]) + ", found " + RgbText(&found.Rgb[first]);
}

// Sets the variables for one run and puts back what was there before.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const std::vector<Variable>& variables, const TempDir& dir) {
        for (const Variable& variable : variables) {
            const char* old = std::getenv(variable.Name.c_str());
            // The old value is copied into a string before setenv, which may invalidate the
            // pointer from getenv. An empty optional means the variable was not set, which differs
            // from set but empty: the destructor removes the one and restores the other.
            Saved.push_back(
                {variable.Name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
            setenv(variable.Name.c_str(), dir.File(variable.PathInDir).c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        // Undone in reverse, so that a variable listed twice ends with its first saved value, the
        // one from before the run, and not with the path set in between.
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    // A copy would restore the variables a second time, perhaps after someone else had changed
    // them.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

bool Rewriting() {
    const char* value = std::getenv("PAPERLANTERN_REWRITE_GOLDEN");
    // Just the exact value 1 turns rewriting on; unset, empty, 0 or yes all leave the tests
    // comparing.
    return value != nullptr && std::string(value) == "1";
}

void Keep(const std::string& from, const std::filesystem::path& to) {
    // The target directory may not exist yet on a first run. These calls throw on failure, which
    // GoogleTest reports as a failed test, so a picture that could not be stored does not go
    // unnoticed.
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

class GoldenScreens : public testing::TestWithParam<GoldenCase> {};

// Runs one row in its own directory, then takes one of three ways: store the picture as the new
// fixture, fail because there is none, or compare. The checks on the run come before all three, so
// a run that went wrong cannot replace a good fixture.
TEST_P(GoldenScreens, MatchesTheFixture) {
    const GoldenCase& golden = GetParam();
    const std::string picture = golden.Name + ".png";
    TempDir dir;
    for (const DataFile& file : golden.Files) dir.Write(file.Name, file.Bytes);
    // Declared outside the block so that the result outlives the environment, which is put back as
    // soon as the run has ended and before anything is checked.
    HeadlessRun run;
    {
        ScopedEnvironment environment(golden.Environment, dir);
        // The shot comes last, so it catches the screen that the row's own commands led to. The
        // picture has a bare name and is looked for in the run's directory afterwards.
        run = RunHeadless(dir, golden.Script + "shot " + picture + "\n", golden.WithHelp);
    }
    // A script that makes the organiser end early, or stops it with another code, fails here with
    // the run's output and not later with a puzzling picture.
    ASSERT_EQ(run.ExitCode, golden.ExitCode) << run.Output;
    ASSERT_TRUE(dir.Exists(picture)) << "the run saved no screenshot\n" << run.Output;

    const std::filesystem::path fixture = std::filesystem::path(FIXTURE_DIR) / "golden" / picture;
    const std::filesystem::path actual = std::filesystem::path(GOLDEN_ACTUAL_DIR) / picture;
    // In this mode nothing is compared: the fixture is overwritten and the test passes whatever
    // the screen shows, so the new pictures have to be looked at by eye.
    if (Rewriting()) {
        Keep(dir.File(picture), fixture);
        return;
    }
    std::string error;
    std::optional<Picture> found = ReadPng(dir.File(picture), error);
    ASSERT_TRUE(found) << "cannot read the screenshot: " << error;
    // A missing fixture is a failure and is not filled in silently, or a new row would pass with a
    // picture nobody had seen. The screen is copied out of the run's directory so that it can be
    // inspected.
    if (!std::filesystem::exists(fixture)) {
        Keep(dir.File(picture), actual);
        FAIL() << "no golden picture " << fixture.string() << "; the screen is kept in "
               << actual.string()
               << ". Create the fixture with `make golden` (PAPERLANTERN_REWRITE_GOLDEN=1) "
                  "and look at it before committing.";
    }
    std::optional<Picture> expected = ReadPng(fixture.string(), error);
    ASSERT_TRUE(expected) << "cannot read " << fixture.string() << ": " << error;
    std::string differences = Differences(*expected, *found);
    if (differences.empty()) {
        std::error_code ignored; // a picture kept by an earlier failure is stale now
        // The error_code form does not throw, so having no old picture, the usual case, or failing
        // to delete one does not turn a match into a failure.
        std::filesystem::remove(actual, ignored);
    } else {
        Keep(dir.File(picture), actual);
        FAIL() << golden.Name << ": " << differences << ". The screen drawn now is kept in "
               << actual.string() << "; if the change is intended, run `make golden`.";
    }
}

// The generator below replaces the default index with the row's name, giving
// Screens/GoldenScreens.MatchesTheFixture/PhoneList, which can be picked with a test filter and
// stays the same when rows are inserted above it.
INSTANTIATE_TEST_SUITE_P(Screens, GoldenScreens, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<GoldenCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // insists on unique names, so a row called "Phone-List", or a second
                             // PhoneList, stops the whole program at start.
                             return row.param.Name;
                         });

} // namespace
