#include "app/StartUp.h"

#include "app/GraphicsStartup.h"
#include "calendar/AppointmentBook.h"
#include "calendar/Dates.h"
#include "host/Host.h"
#include "lists/SlotLists.h"
#include "model/Agenda.h"
#include "model/BufferedRecords.h"
#include "notes/NotePad.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "phonebook/Printing.h"
#include "phonebook/serial/SerialLayer.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/DateTexts.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"
#include "textentry/InputField.h"
#include "ui/Frame.h"
#include "ui/Help.h"

#include <cstring>
#include <string>

namespace {

enum class DataKind { NoteRecords, Settings, PhoneRecords };

struct DataFile {
    const char* Name;
    DataKind Kind;
    int Records;         // empty records a new file gets
    const char* Message; // console text while creating, or nothing
};

// Every data file, in the order start-up checks them.
constexpr DataFile DataFiles[] = {
    {"Hnote.dat", DataKind::NoteRecords, 1, nullptr},
    {"HFACTS.DAT", DataKind::NoteRecords, 16, " CREATING DATABASES "},
    {"dezo.cfg", DataKind::Settings, 0, nullptr},
    {"HPHONE.dat", DataKind::PhoneRecords, 1, " CREATING DATABASE "},
    {"HJOURNAL.DAT", DataKind::NoteRecords, 1, nullptr},
    {"HPHNOTE.DAT", DataKind::NoteRecords, 1, " CREATING DATABASE "},
    {"HAPPOINT.dat", DataKind::NoteRecords, 2, nullptr},
    {"HREMIND.DAT", DataKind::NoteRecords, 16, " CREATING DATABASES "},
    {"HTODO.DAT", DataKind::NoteRecords, 16, " CREATING DATABASES "},
};

// The status of opening the file: DosOk when it is there, DosFileNotFound when it is not.
uint16_t OpenStatus(const DataFile& file) {
    uint16_t status = DosOk;
    switch (file.Kind) {
    case DataKind::NoteRecords:
        status = OpenNoteFile(file.Name);
        if (status == DosOk) CloseNoteFile();
        break;
    case DataKind::PhoneRecords:
        status = OpenPhoneFile(file.Name);
        if (status == DosOk) ClosePhoneFile();
        break;
    case DataKind::Settings: {
        DosFile text;
        status = static_cast<uint16_t>(DosOpenForReading(text, file.Name));
        if (status == DosOk) (void)DosClose(text); // only looked at
        break;
    }
    }
    IoStatus();
    return status;
}

// Where the run-time error stop names a failed check of the file.
const char* CheckLocation(const DataFile& file) {
    switch (file.Kind) {
    case DataKind::NoteRecords: return "OpenNoteFile";
    case DataKind::PhoneRecords: return "OpenPhoneFile";
    case DataKind::Settings: break;
    }
    return "OpenConfig";
}

// A file shorter than it is created, the rest of an interrupted first start, is completed.
void CompleteDataFile(const DataFile& file) {
    if (file.Kind == DataKind::NoteRecords) CompleteNoteFile(file.Name, file.Records);
    if (file.Kind == DataKind::PhoneRecords) CompletePhoneFile(file.Name, file.Records);
}

void CreateDataFile(const DataFile& file) {
    if (file.Message != nullptr) {
        ConsoleGoto(30, 10);
        ConsoleWrite(file.Message);
    }
    switch (file.Kind) {
    case DataKind::NoteRecords:
        ClearNoteBuffer();
        CreateNoteFile(file.Name);
        for (int i = 0; i < file.Records; ++i) AppendNoteRecord();
        CloseNoteFile();
        break;
    case DataKind::PhoneRecords:
        ClearPhoneBuffer();
        CreatePhoneFile(file.Name);
        AppendPhoneRecord();
        ClosePhoneFile();
        break;
    case DataKind::Settings:
        SetDefaultConfig();
        WriteConfig();
        PatternInUse = static_cast<uint8_t>(Config.BackgroundPattern); // the defaults are in use
        break;
    }
}

void CreateMissingDataFiles() {
    for (const DataFile& file : DataFiles) {
        if (std::strcmp(file.Name, "HAPPOINT.dat") == 0) {
            InputText.clear();
            SetText(NoteBuffer.Title, "");
        }
        // Only a file that is not there is created: one that cannot be opened for any other
        // reason (an I/O error, too many open files) is never replaced by an empty one.
        const uint16_t status = OpenStatus(file);
        if (status == DosFileNotFound)
            CreateDataFile(file);
        else if (status != DosOk)
            RunTimeErrorStop(status, CheckLocation(file));
        else
            CompleteDataFile(file);
    }
}

// The start-up alert.
void BeepThreeTimes() {
    Beep();
    Beep();
    Beep();
}

// The cyan banner of a start-up display, its shadow reaching down to shadowBottom, and the
// prompt at the foot of the screen.
void DrawDisplayBanner(int shadowBottom, int promptY, const char* caption) {
    FillBox(235, 25, 418, shadowBottom, Black, Black, SolidFill);
    FillBox(230, 20, 410, 32, Black, Cyan, SolidFill);
    DrawTextIn(180, promptY, LightGrey, "Press any key or click mouse button");
    DrawTextIn(230, 23, Black, caption);
}

void ShowReminderDisplay() {
    FillBox(0, 0, 640, 350, Config.ScreenForeground, Config.ScreenBackground, PatternInUse);
    DrawDisplayBanner(38, 326, "    JUST A REMINDER");
    DrawReminderFrame();
    ShowReminderRecord();
    BeepThreeTimes();
    WaitEvent();
}

// Today as start-up's checks see it: the date fields, as the last reading of the system date
// left them.
Agenda Today() {
    return Agenda(CurrentYear, CurrentMonth, CurrentDay);
}

// Start-up's reminder rule: the first reminder of the day among all fifteen slots, whatever
// the file holds, each as the record buffer holds it after its read, is shown; ReminderIndex
// is its slot, or past the last one.
void ReminderCheck() {
    OpenNoteFile("HREMIND.DAT");
    ReminderIndex = ListSlots;
    BufferedNoteRecords slots(ListSlots, BufferedNoteRecords::Unread::LeftInBuffer);
    Today().Reminders(slots, [](const Agenda::Seen& slot) {
        if (!slot.Due) return true;
        ReminderIndex = static_cast<uint16_t>(slot.Record);
        ShowReminderDisplay();
        return false;
    });
    CloseNoteFile();
}

// Start-up's page rule: today's page is looked for from the second page on, and the first one
// opens the calendar. The one pass over the file also finds the days the calendar then shows,
// so the calendar opening on today's page reads nothing again.
void AppointmentCheck() {
    FillBox(0, 0, 650, 350, Black, Black, SolidFill);
    MakeTodayText();
    // A page that cannot be read leaves the record buffer as it was, and the check compares
    // what it holds: before any page of the check was read, what start-up left there.
    const std::string leftTitle = TextOf(NoteBuffer.Title);
    const Agenda today = Today();
    bool found = false, pageRead = false;
    ScanAppointmentPages("HAPPOINT.DAT", today, [&](const Agenda::Seen& page) {
        if (page.Record < 1 || found) return;
        found = page.Page != nullptr ? page.Due : !pageRead && leftTitle == today.DateText();
        pageRead = pageRead || page.Page != nullptr;
    });
    if (!found) {
        ForgetScannedPages();
        return;
    }
    BeepThreeTimes();
    AppointmentCalendar();
    ConsumeEvent();
}

void ShowNoteDisplay() {
    FillBox(0, 0, 650, 350, Config.ScreenForeground, Config.ScreenBackground, PatternInUse);
    FillBox(60, 50, 580, 60, Black, Green, SolidFill);
    DrawRectangle(59, 49, 580, 59);
    FillBox(60, 60, 580, 300, Black, LightGrey, SolidFill);
    DrawPageShadow();
    DrawDisplayBanner(37, 325, "      JUST A NOTE");
    ShowNoteText();
    BeepThreeTimes();
    WaitEvent();
    ConsumeEvent();
}

// A note page cut short still shows the text that is there; one that cannot be opened
// shows nothing, rather than what another file left behind.
void NoteCheck() {
    if (OpenNoteFile("Hnote.dat") != 0) return;
    ReadNoteRecordForUpdate(0);
    CloseNoteFile();
    IoStatus();
    for (char c : NoteBuffer.Body) {
        if (c != 0) {
            ShowNoteDisplay();
            return;
        }
    }
}

void StartUpDisplays() {
    const int option = Config.DisplayOption;
    if (option <= BothOn) ReadSystemDate();
    if (option == BothOn || option == ReminderOn || option == CalendarOff) ReminderCheck();
    if (option == BothOn || option == CalendarOn || option == ReminderOff) AppointmentCheck();
    NoteCheck();
}

} // namespace

void StartUp() {
    LockDataDirectory();
    // A change of several files that a stopped data tool left half made is finished first.
    if (const int code = FinishInterruptedCommit(); code != DosOk)
        RunTimeErrorStop(code, "FinishCommit");
    StartDailySnapshots();
    StartClock();
    StartPrinter();
    StartSerialSupport();
    StartGraphics();
    LoadHelp();
    RemoveStaleConfigCopies();
    ReadConfig();
    PatternInUse = static_cast<uint8_t>(Config.BackgroundPattern);
    CreateMissingDataFiles();
    MouseReset();
    if (Config.MouseOff == MouseOff) MouseEnabled = 0;
    StartUpDisplays();
}

// The Calendar entry's rule: any page of the day, the first record's too, beeps.
void CalendarAlert() {
    ReadSystemDate();
    MakeTodayText();
    bool found = false;
    // The calendar that opens next takes the days this pass finds.
    ScanAppointmentPages("HAPPOINT.dat", Today(),
                         [&found](const Agenda::Seen& page) { found = found || page.Due; });
    IoStatus();
    if (found) BeepThreeTimes();
}
