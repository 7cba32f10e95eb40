// paperlantern-data: the organiser's data on the command line, never on the screen.
#include "backends/posix/DataDirectory.h"
#include "datatool/Commands.h"
#include "host/Faults.h"
#include "host/Host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Must be a string literal, as main hands it to printf's %s.
constexpr const char* Version = PAPERLANTERN_VERSION;

// One row of the command table. main finds it by Name, lets Writes decide how the data directory
// is entered, and either prints Help or calls Run.
struct Command {
    const char* Name;
    // Gets the words after the command's name; what it returns becomes the program's exit status.
    int (*Run)(const Words&);
    bool Writes;      // changes data files: the directory is made, locked and snapshotted
    const char* Help; // its --help text
};

// The flag belongs to the command, not to its options: import --dry-run still enters the directory
// as a writer, while check --repair enters it as a reader. A new command also needs its line in
// Usage, and a place in MissingIsEmpty if it can do without a directory; neither is derived from
// this table.
const Command Commands[] = {
    {"today", TodayCommand, false,
     "Usage: paperlantern-data [--data-dir DIR] today [--date YYYY-MM-DD] [--days N]\n"
     "                         [--format STRFTIME]\n"
     "Prints each day's appointment page and the reminders that fall on it, and on the first\n"
     "day the to-do list; a day with nothing is left out. A data directory not made yet has\n"
     "nothing due.\n"
     "  --date YYYY-MM-DD  the first day instead of today\n"
     "  --days N     N days from it (1 to 365; default 1), in one pass over each file\n"
     "  --format STRFTIME  each day's heading as strftime(3) writes it (default \"%a %-d %b\n"
     "               %Y\", \"Mon 4 Jan 2027\"), in the language LC_TIME names\n"
     "Exit status: 0 something was printed, 1 nothing is due, 2 an error (a record that\n"
     "cannot be read is said, and the rest printed).\n"},
    {"search", SearchCommand, false,
     "Usage: paperlantern-data [--data-dir DIR] search TEXT [--module M]... [--json]\n"
     "Prints every line of the data that holds TEXT, without regard to case or accents (e\n"
     "matches e with any accent and E, ss matches sharp s, o matches o with a stroke; box\n"
     "drawing characters match themselves): the module, the record's title or name, and the\n"
     "line, the match marked when standard output is a terminal.\n"
     "  --module M   only module M (phone, calendar, reminders, todo, facts, journal, note);\n"
     "               may be given more than once; the default is every module\n"
     "  --json       one JSON object a line: module, record (from 1), title, line, and\n"
     "               matches, each [begin, end) in characters of the line\n"
     "Exit status: 0 found, 1 not found, 2 an error (a file or record that cannot be read is\n"
     "said, and the rest searched).\n"},
    {"export", ExportCommand, false,
     "Usage: paperlantern-data [--data-dir DIR] export FORMAT [--module M]... [--output PATH]\n"
     "Writes the data in an open format. FORMAT is one of:\n"
     "  vcf   vCard 4.0, one card per phone-book entry\n"
     "  ics   iCalendar 2.0: appointment pages, reminders (yearly), to-dos, journal, facts,\n"
     "        note pad\n"
     "  csv   one RFC 4180 file per module, MODULE.csv in the directory PATH\n"
     "  txt   the pages as text, laid out in lines as the screens show them\n"
     "  vdir  one .vcf or .ics file per item, named by its UID, a folder per module in PATH\n"
     "  --module M   only module M (phone, calendar, reminders, todo, facts, journal, note);\n"
     "               may be given more than once; the default is every module\n"
     "  --output PATH  the file (vcf, ics, txt; standard output when not given) or the\n"
     "               directory (csv, vdir; needed for them)\n"
     "Exit status: 0 done, 2 an error.\n"},
    {"import", ImportCommand, true,
     "Usage: paperlantern-data [--data-dir DIR] import FILE|DIR [--module M]... [--dry-run]\n"
     "         [--encoding E] [--delimiter D]\n"
     "Reads vCards (2.1, 3.0, 4.0), CSV (our export's columns or an address book's),\n"
     "iCalendar events, to-dos and journal entries, or a folder of such files, into the data\n"
     "files. Items exported from this data set update their records; others are added.\n"
     "Each item is placed as it is read; the counts are printed once the change landed.\n"
     "Symbolic links and other entries that are no files in a folder are said and left out.\n"
     "  --module M   only items of module M; may be given more than once\n"
     "  --dry-run    report what would change and change nothing\n"
     "  --encoding E  CSV files are in E: utf-8, utf-16 or windows-1252 (else found from\n"
     "               each file's start, and named in the report when not UTF-8)\n"
     "  --delimiter D  CSV fields are separated by D: comma, semicolon or tab (else found\n"
     "               from each header row, and named in the report when not commas)\n"
     "Exit status: 0 every item imported, 1 some were left out (see the report), 2 an error:\n"
     "nothing was changed.\n"},
    {"check", CheckCommand, false,
     "Usage: paperlantern-data [--data-dir DIR] check [--repair]\n"
     "Checks every data file: whole records, text lengths, the settings' lines, appointment\n"
     "titles that are no dates, two pages for one date, reminders whose date cannot be read.\n"
     "A data file that cannot be opened, sized or read is a problem and an error.\n"
     "  --repair     completes a record cut short with zeros and clamps text lengths, under\n"
     "               the directory's lock, after a backup copy of each file it changes in\n"
     "               backups/repair-YYYYMMDD-HHMMSS/; all files change together or none\n"
     "Exit status: 0 clean (or every problem repaired), 1 problems found, 2 an error.\n"},
    {"sync-out", SyncOutCommand, true,
     "Usage: paperlantern-data [--data-dir DIR] sync-out VDIR\n"
     "Writes the organiser's changes since the last sync into VDIR/contacts (vCards),\n"
     "VDIR/calendar (appointment pages and yearly reminders) and VDIR/tasks (to-dos): new\n"
     "and changed items as files, deleted items as deleted files, together with\n"
     ".paperlantern-sync in the data directory, which keeps what was exchanged. A file of\n"
     "VDIR that is a symbolic link, no regular file, no item or bigger than 16 MB is left\n"
     "alone and said.\n"
     "Exit status: 0 done, 1 conflicts were found (both versions kept) or files were left\n"
     "alone, 2 an error: nothing was changed.\n"},
    {"sync-in", SyncInCommand, true,
     "Usage: paperlantern-data [--data-dir DIR] sync-in VDIR [--force-delete NAME]...\n"
     "Takes the changes vdirsyncer brought into VDIR since sync-out into the data files:\n"
     "new files as new items, changed files as changed items, removed files as emptied ones.\n"
     "An item changed on both sides keeps the organiser's version; the other one is added\n"
     "as a new item. A collection that is missing, or holds none of the items the last sync\n"
     "left there, empties nothing unless it is named:\n"
     "  --force-delete NAME  empty in the organiser what collection NAME (contacts,\n"
     "               calendar or tasks) held; may be given more than once\n"
     "Exit status: 0 done, 1 conflicts or items left out, 2 an error: nothing was changed.\n"},
    {"sync", SyncCommand, true,
     "Usage: paperlantern-data [--data-dir DIR] sync VDIR [--config FILE]\n"
     "                         [--force-delete NAME]...\n"
     "sync-out VDIR, then vdirsyncer -c FILE discover and sync, then sync-in VDIR (and\n"
     "vdirsyncer sync again when sync-in wrote into VDIR).\n"
     "  --config FILE  the vdirsyncer configuration; without it vdirsyncer is not run\n"
     "  --force-delete NAME  a collection (contacts, calendar or tasks) emptied on purpose:\n"
     "               vdirsyncer sync --force-delete NAME, and sync-in --force-delete NAME\n"
     "Exit status: 0 done, 1 conflicts, items left out or vdirsyncer failed, 2 an error.\n"},
    {"notify", NotifyCommand, false,
     "Usage: paperlantern-data [--data-dir DIR] notify [--date YYYY-MM-DD] [--before MINUTES]\n"
     "         [--watch]\n"
     "Shows what is due as desktop notifications: one for the day's appointment page, one\n"
     "per reminder of the day, and one for each page line that starts with a time, from\n"
     "MINUTES before that time until it. Nothing is shown twice: what was shown is kept in\n"
     "$XDG_STATE_HOME/paperlantern/notified (default ~/.local/state/paperlantern/notified).\n"
     "  --date YYYY-MM-DD  the day to show instead of today\n"
     "  --before MINUTES   the lead of a timed line (default 10)\n"
     "  --watch      stays running: shows each item when it falls due, plans again when a\n"
     "               data file changes or the day turns, and sleeps in between\n"
     "Exit status: 0 something was shown, 1 nothing was due, 2 an error (no notification\n"
     "service on the session bus, a data file that cannot be read).\n"},
};

// The caller picks the stream: standard output when the text was asked for, standard error when
// the command is missing, so that a script's captured output stays free of it.
void Usage(FILE* out) {
    std::fputs("Usage: paperlantern-data [--data-dir DIR] COMMAND [OPTION]...\n"
               "       paperlantern-data --help | --version | COMMAND --help\n"
               "The organiser's data on the command line: today's agenda, export to and import\n"
               "from vCard, iCalendar, CSV and text, and a check of the data files.\n"
               "Commands:\n"
               "  today    the appointments, reminders and to-dos of today or the days ahead\n"
               "  search   find a text in every module\n"
               "  export   write the data as vcf, ics, csv, txt or a vdir\n"
               "  import   read vCard, CSV or iCalendar files into the data\n"
               "  check    check the data files, and with --repair mend what can be mended\n"
               "  sync-out write the organiser's changes into a vdir\n"
               "  sync-in  take a vdir's changes into the data files\n"
               "  sync     sync-out, vdirsyncer, sync-in\n"
               "  notify   today's appointments and reminders as desktop notifications\n"
               "Options:\n"
               "  --data-dir DIR  the data directory (default: PAPERLANTERN_DATA, else\n"
               "                  $XDG_DATA_HOME/paperlantern or ~/.local/share/paperlantern)\n"
               "  --help          show this text\n"
               "  --version       show the version\n"
               "Environment:\n"
               "  PAPERLANTERN_DATA  the data directory when --data-dir is not given\n"
               "  XDG_STATE_HOME     where notify keeps what it showed (default ~/.local/state)\n"
               "  PAPERLANTERN_FAULT, PAPERLANTERN_FAULT_COUNTS  for tests: faults of the file\n"
               "                     calls, and their counts (see paperlantern-headless)\n",
               out);
}

// The whole name must match, case included: "sync" does not find "sync-out", and "Today" finds
// nothing. The pointer leads into the constant table, so it stays good for the whole run; null
// means no such command.
const Command* CommandNamed(const std::string& name) {
    for (const Command& command : Commands)
        if (name == command.Name) return &command;
    return nullptr;
}

// The commands that find nothing in a data directory not made yet, rather than failing.
bool MissingIsEmpty(const std::string& command) {
    // EnterData looks at this answer on its reading path alone, so a name added here has an effect
    // only if its Writes is false. export and check are left out: for them a missing directory is
    // an error.
    return command == "today" || command == "search" || command == "notify";
}

// The data directory, entered: a command that only reads never makes it.
bool EnterData(const char* option, bool makeIt, bool missingIsEmpty) {
    // A null option means that --data-dir was not given, which leaves the choice to the
    // environment and the default.
    const std::string path = ChooseDataDirectory(option, DataDirectoryDefault::XdgDataHome);
    // The two ways report failure differently: EnterDataDirectory fills in a text, while chdir
    // below leaves its reason in errno.
    if (makeIt) {
        std::string error;
        if (EnterDataDirectory(path, error)) return true;
        Complain(error);
        return false;
    }
    // An empty path means staying where the program was started. Otherwise the working directory
    // becomes the data directory, which later code relies on: notify --watch, for one, watches
    // ".".
    if (path.empty() || chdir(path.c_str()) == 0) return true;
    // Only ENOENT can count as empty. A directory that exists but may not be entered (EACCES), or
    // a path that is a plain file (ENOTDIR), fails for today, search and notify too, so unreadable
    // data is not passed off as nothing due.
    if (errno == ENOENT && missingIsEmpty) {
        // The working directory has not changed here, so a command must look at this flag before
        // it opens a data file by a relative name, or it would search the folder the user happened
        // to be in.
        NoDataDirectory = true;
        return true;
    }
    Complain("cannot use the data directory " + path + ": " + std::strerror(errno));
    return false;
}

} // namespace

// Outside the unnamed namespace so that the commands in other files can read it, as NotifyCommand
// does. EnterData sets it before Run is called, and nothing here clears it again.
bool NoDataDirectory = false;

// Control runs in a fixed order: the program's own options, the command's name, a look for --help
// among its words, the data directory, the unfinished change, and last the command. Anything that
// can be answered or refused from the command line alone is settled before the data directory is
// entered or made.
int main(int argc, char** argv) {
    // Done first, so that the directory and recovery steps below already run with the faults set;
    // a setting that cannot be understood ends the program rather than letting a test run without
    // its faults.
    if (std::string why; !ArmFaultsFromEnvironment(why)) {
        Complain("PAPERLANTERN_FAULT: " + why);
        return ExitFailed;
    }
    // Taken before EnterData changes the working directory, after which the place the user started
    // from could no longer be asked for. With a null buffer and size 0 getcwd allocates the room
    // itself, hence the free; it gives null when, say, that folder was removed.
    char* here = getcwd(nullptr, 0);
    StartDirectory = here != nullptr ? here : ".";
    std::free(here);
    const char* dataDirectory = nullptr;
    int i = 1;
    // Stops at the first word without a leading dash, which is the command; later options are the
    // command's own. For "--data-dir d today --days 3" the loop ends with i at 3, and the command
    // gets "--days" and "3".
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string option = argv[i];
        // Answered as soon as it is met, so options after it go unchecked, while an unknown one
        // before it still fails.
        if (option == "--help") {
            Usage(stdout);
            return ExitDone;
        }
        if (option == "--version") {
            std::printf("paperlantern-data %s\n", Version);
            return ExitDone;
        }
        // Takes the next word whatever it looks like, even one with a dash. As the last word it
        // has no value and falls through to the unknown-option message. When given more than once,
        // the last one counts.
        if (option == "--data-dir" && i + 1 < argc) {
            dataDirectory = argv[++i];
        } else if (option.rfind("--data-dir=", 0) == 0) {
            // Points into argv, which lasts as long as the program, and not into option, which
            // ends with this pass of the loop. The prefix has 11 characters, so
            // "--data-dir=/tmp/x" gives "/tmp/x".
            dataDirectory = argv[i] + std::strlen("--data-dir=");
        } else {
            Complain("unknown option " + option + " (see --help)");
            return ExitFailed;
        }
    }
    // Reached also when options were given but no command followed, as in "--data-dir d".
    if (i >= argc) {
        Usage(stderr);
        return ExitFailed;
    }
    const Command* command = CommandNamed(argv[i]);
    if (command == nullptr) {
        Complain(std::string("no command ") + argv[i] + " (see --help)");
        return ExitFailed;
    }
    Words words(argv + i + 1, argv + argc);
    // Found anywhere among the words, even where it was meant as a value or a search text. Looking
    // before EnterData means that "import --help" makes no directory.
    for (const std::string& word : words)
        if (word == "--help") {
            // Printed with fputs, since today's help holds percent signs that printf would read as
            // conversions.
            std::fputs(command->Help, stdout);
            return ExitDone;
        }
    if (!EnterData(dataDirectory, command->Writes, MissingIsEmpty(command->Name)))
        return ExitFailed;
    // With no directory entered there is no change to finish, and the recovery below would run in
    // the folder the user started from.
    if (NoDataDirectory) return command->Run(words);
    // What a stopped program left half done is finished before anything is read.
    if (FinishInterruptedCommitIfIdle() != DosOk) {
        // Ends reading commands as well: going on would let them show data files of which some are
        // changed and others not yet.
        Complain(std::string("cannot finish the change a stopped program left (") +
                 CommitJournalName + "): " + LastFileError());
        return ExitFailed;
    }
    return command->Run(words);
}
