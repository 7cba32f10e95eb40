#include "calendar/AppointmentBook.h"

#include "calendar/Dates.h"
#include "pc/Console.h"
#include "host/Host.h"
#include "pc/Graphics.h"
#include "pc/Version.h"
#include "ui/Help.h"
#include "ui/TextCells.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"

#include <cstring>
#include <string>

int32_t PageIndex = 0;
uint16_t PageFound = 0;
DosDate SavedDate{};

namespace {

constexpr const char* AppointmentFileName = "HAPPOINT.dat";
constexpr int PageLines = 15;
constexpr int PageLineLength = 49;
constexpr std::size_t DateKeyLength = 10;

bool OpenAppointments() {
    return OpenNoteFile(AppointmentFileName) == 0;
}

// A silent read may leave an error pending; drop it here so that no later halting
// operation of another screen stops the program over it.
void CloseAppointments() {
    CloseNoteFile();
    IoStatus();
}

// The file as start-up creates it: two empty records.
void CreateAppointmentFile() {
    ClearNoteBuffer();
    CreateNoteFile(AppointmentFileName);
    AppendNoteRecord();
    AppendNoteRecord();
    CloseNoteFile();
}

// Opens the file for a new page, creating it first when it has gone missing, so a page
// the user is about to write always has a file to go to.
bool OpenForNewPage() {
    const uint16_t status = OpenNoteFile(AppointmentFileName);
    if (status == 0) return true;
    if (status != 2) return false;
    CreateAppointmentFile();
    return OpenAppointments();
}

void RedrawCalendar() {
    DrawCalendarScreen();
    DrawMonthFrame();
    DrawMonthGrid(1);
}

void ClearPageBuffer() {
    SetText(NoteBuffer.Title, "");
    std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
}

void DrawPageText() {
    SetPen(Config.WindowForeground);
    ShowBodyText(90, 108, PageLineLength, PageLines);
}

bool DeleteQuestion() {
    DrawQuestionBox();
    DrawTextIn(180, 120, LightGrey, "DO YOU WANT TO DELETE THIS NOTE [Y/N] ?");
    return AnsweredYes();
}

void EraseAllPages() {
    const int code = DosErase(AppointmentFileName);
    if (code != 0 && code != 2) return;
    CreateAppointmentFile();
    CountAppointments();
    LoadDateKeys();
}

void ViewPageTest() {
    if (KeyChar != KeyEnter) return;
    MakeTodayText();
    for (std::size_t i = 0; i < DateKeys.size(); ++i) {
        if (DateKeys[i] == TodayText) {
            PageIndex = static_cast<int32_t>(i);
            ShowAppointmentPage();
            break;
        }
    }
    GetKey();
    if (LetterKey('u')) UpdateAppointment();
    KeyChar = 0;
    RedrawCalendar();
}

void DeleteTest() {
    if (!LetterKey('d') && !LeftClickIn(230, 290, 15, 35)) return;
    if (DeleteQuestion()) DeleteAppointment();
    DrawCalendarScreen();
    DrawMonthFrame();
    DrawMonthGrid(0);
    DrawMonthGrid(1);
    ReloadCalendar();
    MouseButton = 0;
    KeyChar = 0;
}

void UpdateTest() {
    if (LetterKey('u') || LeftClickIn(140, 210, 15, 35)) UpdateAppointment();
}

void AddTest() {
    if (!LetterKey('a') && !LeftClickIn(80, 120, 15, 35)) return;
    PageIndex = 0;
    AddAppointment();
    CountAppointments();
}

// A date the service refuses changes nothing, and the redraw that follows reads the date
// back, so a move to a day that does not exist simply does not happen.
void YearMove(int step) {
    SetDate(CurrentYear + step, CurrentMonth, CurrentDay);
    DrawMonthFrame();
    DrawMonthGrid(0);
    DrawMonthGrid(1);
}

void YearTests() {
    if (ScanCode == ScanEnd) YearMove(1);
    if (ScanCode == ScanHome) YearMove(-1);
}

void MonthMove(int step) {
    int year = CurrentYear;
    int month = CurrentMonth + step;
    if (month < 1) {
        month = 12;
        --year;
    }
    if (month > 12) {
        month = 1;
        ++year;
    }
    SetDate(year, month, CurrentDay);
    DrawMonthFrame();
    DrawMonthGrid(1);
}

void MonthTests() {
    if (ScanCode == ScanPgUp || ClickIn(140, 160, 70, 90)) MonthMove(-1);
    if (ScanCode == ScanPgDn || ClickIn(460, 480, 70, 90)) MonthMove(1);
}

void DayMove(int step) {
    SetDate(CurrentYear, CurrentMonth, CurrentDay + step);
    DrawMonthGrid(1);
}

void DayTests() {
    if (ScanCode == ScanRight || ClickIn(360, 380, 15, 35)) DayMove(1);
    if (ScanCode == ScanLeft || ClickIn(450, 470, 15, 35)) DayMove(-1);
}

void WeekTests() {
    if (ScanCode == ScanDown || ClickIn(390, 410, 15, 35)) {
        // Past the month's end the same date is set again, which changes nothing.
        DayMove(CurrentDay + 7 <= MonthLength ? 7 : 0);
    }
    if ((ScanCode == ScanUp || ClickIn(420, 440, 15, 35)) && CurrentDay - 7 >= 1) DayMove(-7);
}

void EraseTest() {
    if (ScanCode != ScanAltF10) return;
    FillTextCells(10, 10, 65, 12, ' ', Black, Cyan);
    DrawTextFrame(10, 10, 65, 12, Black, Cyan, 0);
    WriteTextAt(12, 11, "ERASE ALL NOTES ???   CONTINUE [Y/N] ?");
    if (AnsweredYes()) EraseAllPages();
    RedrawCalendar();
}

void HelpTest() {
    if (!LetterKey('h') && !LeftClickIn(10, 50, 15, 35)) return;
    ShowHelp(3);
    WaitEvent();
    KeyChar = 0;
    MouseButton = 0;
    RedrawCalendar();
}

bool LeaveTest() {
    if (KeyChar != KeyEsc && !LeftClickIn(0, 50, NoLowBound, 15)) return false;
    KeyChar = 0;
    MouseButton = 0;
    SetDate(SavedDate.Year, SavedDate.Month, SavedDate.Day);
    return true;
}

// Every test runs after every event, in this order, on the event variables as they stand.
bool HandleCalendarEvent() {
    ViewPageTest();
    DeleteTest();
    UpdateTest();
    AddTest();
    YearTests();
    MonthTests();
    DayTests();
    WeekTests();
    EraseTest();
    HelpTest();
    return LeaveTest();
}

void DrawNewPageWindow() {
    FillBox(72, 75, 580, 310, Black, Black, SolidFill);
    FillBox(60, 70, 570, 298, Black, Black, SolidFill);
    FillBox(62, 71, 568, 300, Config.WindowForeground, Config.WindowBackground, SolidFill);
    FillBox(62, 71, 568, 91, Black, Green, SolidFill);
    SetPen(Black);
    DrawLine(60, 92, 570, 92);
    DrawDateLine(320, 80);
}

// A new page for the selected day, appended at the end of the file.
void WriteNewPage() {
    if (!OpenForNewPage()) {
        Beep();
        return;
    }
    CountNoteRecords();
    const int32_t count = RecordCount;
    DrawNewPageWindow();
    MakeTodayText();
    SetText(NoteBuffer.Title, TodayText);
    std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
    EditText(10, 9, 50, 14);
    SetCursorShape();
    AppendNoteRecord();
    PageIndex = count;
    CloseAppointments();
}

} // namespace

void DrawCalendarScreen() {
    DrawScreenBars();
    DrawTextIn(235, 2, Black, "APPOINTMENT CALENDAR");
    DrawTextIn(5, 2, Black, "ESC");
    DrawTextIn(78, 340, Black, VersionBanner);
    FillBox(0, 14, 720, 34, Black, Config.MenuBarColour, SolidFill);
    DrawButton(10, 17, 60, 30, Black, LightGrey, "Help");
    DrawButton(80, 17, 120, 30, Black, LightGrey, "Add");
    DrawButton(140, 17, 210, 30, Black, LightGrey, "Update");
    DrawButton(230, 17, 290, 30, Black, LightGrey, "Delete");
    DrawArrowButton(390, 11, 0);
    DrawArrowButton(420, 11, 1);
    DrawSideArrowButton(450, 17, 1);
    DrawSideArrowButton(355, 17, 0);
}

void AppointmentCalendar() {
    DrawCalendarScreen();
    SavedDate = GetDate();
    SetCursorShape();
    DrawMonthFrame();
    CountAppointments();
    LoadDateKeys();
    DrawMonthGrid(0);
    DrawMonthGrid(1);
    for (;;) {
        WaitEvent();
        if (HandleCalendarEvent()) return;
    }
}

void CountAppointments() {
    OpenAppointments();
    CountNoteRecords();
    CloseAppointments();
}

// One sequential pass over the file; a key per record, so record numbers index DateKeys.
void LoadDateKeys() {
    DateKeys.clear();
    if (OpenAppointments()) {
        CountNoteRecords();
        DateKeys.reserve(static_cast<std::size_t>(RecordCount));
        for (int32_t i = 0; i < RecordCount; ++i) {
            ReadNoteRecord(i);
            DateKeys.push_back(TextOf(NoteBuffer.Title).substr(0, DateKeyLength));
        }
    }
    CloseAppointments();
}

void ReloadCalendar() {
    CountAppointments();
    LoadDateKeys();
    DrawMonthGrid(0);
    DrawMonthGrid(1);
}

void FindTodayPage() {
    MakeTodayText();
    if (OpenAppointments()) {
        CountNoteRecords();
        for (int32_t i = 0; i < RecordCount; ++i) {
            ReadNoteRecord(i);
            if (TextOf(NoteBuffer.Title) == TodayText) {
                PageIndex = i;
                PageFound = 1;
            }
        }
    }
    CloseAppointments();
}

void ShowAppointmentPage() {
    OpenAppointments();
    ReadNoteRecord(PageIndex);
    // A record that cannot be read shows as an empty page, not as the last one read.
    if (IoStatus() != 0) ClearPageBuffer();
    CloseAppointments();
    FillBox(72, 75, 580, 310, Black, Black, SolidFill);
    FillBox(62, 70, 570, 290, Black, Black, SolidFill);
    FillBox(62, 71, 568, 300, Config.WindowForeground, Config.WindowBackground, SolidFill);
    FillBox(62, 71, 568, 91, Black, Green, SolidFill);
    DrawTextIn(480, 78, Black, "Update ?");
    DrawTextIn(480, 78, Red, "U");
    SetPen(Config.WindowForeground);
    DrawLine(60, 92, 570, 92);
    DrawDateLine(320, 80);
    DrawPageText();
}

void UpdateAppointment() {
    PageIndex = -1;
    MakeTodayText();
    if (OpenAppointments()) {
        CountNoteRecords();
        for (int32_t i = 0; i < RecordCount && PageIndex < 0; ++i) {
            ReadNoteRecord(i);
            if (TextOf(NoteBuffer.Title) == TodayText) PageIndex = i;
        }
    }
    CloseAppointments();
    if (PageIndex >= 0) {
        ShowAppointmentPage();
        EditText(10, 9, 50, 14);
        if (OpenAppointments()) WriteNoteRecord(PageIndex);
        CloseAppointments();
    }
    RedrawCalendar();
    PageIndex = 0;
    ScanCode = 0;
    KeyChar = 0;
}

void AddAppointment() {
    PageFound = 0;
    FindTodayPage();
    if (PageFound == 1)
        UpdateAppointment();
    else
        WriteNewPage();
    RedrawCalendar();
    ReloadCalendar();
    ScanCode = 0;
    KeyChar = 0;
}

void DeleteAppointment() {
    ClearPageBuffer();
    MakeTodayText();
    if (OpenAppointments()) {
        for (std::size_t i = 0; i < DateKeys.size(); ++i) {
            if (DateKeys[i] != TodayText) continue;
            PageIndex = static_cast<int32_t>(i);
            WriteNoteRecord(PageIndex);
        }
    }
    CloseAppointments();
}
