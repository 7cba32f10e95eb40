// The note-record files from the input: the note pad, appointments, journal and the three
// lists, read by start-up's displays and by every screen that shows them.
//
// The input is cut at each FILE_SEPARATOR: the parts are, in order, Hnote.dat, HAPPOINT.dat,
// HJOURNAL.DAT, HREMIND.DAT, HTODO.DAT and HFACTS.DAT; files past the last part are missing
// and start-up creates them. An input without the separator is written to all six files.
#include "OrganiserRun.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::string_view FileSeparator = "=FILE=";

const char* const NoteFileNames[] = {"Hnote.dat",   "HAPPOINT.dat", "HJOURNAL.DAT",
                                     "HREMIND.DAT", "HTODO.DAT",    "HFACTS.DAT"};

// Start-up may show today's reminder (any event ends it), the calendar of today's page (left
// by a click on its ESC), and the note (any event); the first four events reach the main
// screen from each of the eight combinations. On the main screen the click opens the help,
// which the next key closes. The same click and key leave any screen for the main screen, or
// do nothing there, so a screen left early by a damaged file does not end the run. Typed
// text avoids the letters of the screen's own buttons for the same reason.
constexpr const char* NoteFilesScript = R"(date 1993-01-05
time 09:00
key Space
click 25 5
key Space
key Space

# Note pad: the delete question answered no, the help, then the page updated; the editor's
# ESC leaves the note pad too.
key n
key d
key n
key h
key Space
key u
key Down
key Down
type Post the letters
key Enter
key Up
key Del
key Backspace
key End
key Esc
click 25 5
key Space

# Calendar: days, weeks, months and years, today's page viewed, a page added and updated.
key c
key Right
key Down
key PgDn
key PgUp
key Up
key Left
key End
key Home
key Enter
key Space
key a
type Post office 10:30
key Esc
key Enter
key u
type Ring Tom 4 pm
key Esc
click 25 5
key Space

# Journal: paging, a find that stops at the first match (or ends at the last page), a move
# answered no, a delete answered no, a new page, then an update of the first page.
key j
key PgDn
key PgDn
key PgUp
key End
key Home
key f
type the
key Enter
key n
key m
type 2
key Enter
key n
key d
key n
key a
type Sunny
key Esc
key Home
key u
type x
type Evening letters
key Esc
click 25 5
key Space

# To-do list: a record opened and its subject and text updated, then a move confirmed.
key t
key Down
key Down
key Enter
key u
type Sort the tax papers
key Enter
type Receipts first
key Esc
key m
type 5
key Enter
key y
click 25 5
key Space

# Reminders: a record opened and its date and text updated.
key r
key Down
key Enter
key u
type 01
key Enter
type 05
key Enter
type Dentist
key Enter
type Bring the x-rays
key Esc
click 25 5
key Space

# Vital statistics: a record opened, then the first slot deleted.
key v
key Down
key Down
key Down
key Enter
key Space
key d
key y
click 25 5
key Space

key Esc
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input = InputBytes(data, size);
    const std::vector<std::string> parts = SplitInput(input, FileSeparator);
    std::vector<RunFile> files = {{"HELP.DAT", ShippedHelp()}};
    for (std::size_t i = 0; i < std::size(NoteFileNames); ++i) {
        if (parts.size() == 1)
            files.push_back({NoteFileNames[i], parts[0]});
        else if (i < parts.size())
            files.push_back({NoteFileNames[i], parts[i]});
    }
    RunOrganiserOnce(files, NoteFilesScript);
    return 0;
}
