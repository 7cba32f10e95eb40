#include "calendar/AppointmentBook.h"

#include "calendar/Dates.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"
#include "ui/Help.h"
#include "ui/Questions.h"
#include "ui/TextCells.h"

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr const char* AppointmentFileName = "HAPPOINT.dat";
constexpr int PageLines = 15;
constexpr int PageLineLength = 49;
constexpr std::size_t DateKeyLength = 10;
constexpr uint8_t CalendarHelpPage = 3;
constexpr int DaysInWeek = 7;

int64_t PageIndex = 0;  // record of the page found last; -1 while a search finds none
uint16_t PageFound = 0; // 1 when FindTodayPage found a page
DosDate SavedDate{};    // the date when the calendar screen opened

enum CalendarButton {
    HelpButton,
    AddButton,
    UpdateButton,
    DeleteButton,
    WeekLaterArrow,
    WeekEarlierArrow,
    DayEarlierArrow,
    DayLaterArrow,
    EscField
};

// The menu bar's buttons and arrows, in the order they are drawn.
constexpr ButtonRow CalendarButtons[] = {
    {"Help", 'h', RaisedButton, {10, 17, 60, 30}, {10, 50, 15, 35}, LeftButton},
    {"Add", 'a', RaisedButton, {80, 17, 120, 30}, {80, 120, 15, 35}, LeftButton},
    {"Update", 'u', RaisedButton, {140, 17, 210, 30}, {140, 210, 15, 35}, LeftButton},
    {"Delete", 'd', RaisedButton, {230, 17, 290, 30}, {230, 290, 15, 35}, LeftButton},
    {"", 0, DownArrowButton, {390, 11}, {390, 410, 15, 35}, AnyButton},
    {"", 0, UpArrowButton, {420, 11}, {420, 440, 15, 35}, AnyButton},
    {"", 0, LeftSideArrow, {450, 17}, {450, 470, 15, 35}, AnyButton},
    {"", 0, RightSideArrow, {355, 17}, {360, 380, 15, 35}, AnyButton},
    {"", 0, ClickField, {}, {0, 50, NoLowBound, 15}, LeftButton},
};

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
    if (status != DosFileNotFound) return false;
    CreateAppointmentFile();
    return OpenAppointments();
}

void DrawCalendarScreen() {
    DrawScreenBars();
    DrawScreenTitle(235, "APPOINTMENT CALENDAR", Black);
    DrawBanner(Black);
    DrawMenuStrip();
    DrawButtonRows(CalendarButtons);
}

void CountAppointments() {
    OpenAppointments();
    CountNoteRecords();
    CloseAppointments();
}

// What one pass over HAPPOINT.dat found for the month shown: the days that have a page and
// the first page of each, by the first 10 characters of the Titles. It is kept until the
// month shown changes or the calendar reloads, so memory never grows with the file.
struct MonthPages {
    int Year = 0, Month = 0; // the month read; 0 before the first pass
    PageDays Days;
    std::array<int64_t, 32> First{}; // record of the day's first page; -1 none
};
MonthPages Shown;

void ForgetPages() {
    Shown.Year = 0;
}

const MonthPages& PagesOfShownMonth() {
    ReadSystemDate();
    if (Shown.Year == CurrentYear && Shown.Month == CurrentMonth) return Shown;
    Shown = MonthPages{CurrentYear, CurrentMonth, {}, {}};
    Shown.First.fill(-1);
    std::unordered_map<std::string, int> dayOf;
    for (int day = 1; day <= DaysInMonth(CurrentYear, CurrentMonth); ++day)
        dayOf[DateText(CurrentMonth, day, CurrentYear)] = day;
    if (OpenAppointments()) {
        CountNoteRecords();
        for (int64_t i = 0; i < RecordCount; ++i) {
            ReadNoteRecord(i);
            if (IoStatus() != 0) continue; // an unreadable record is no page
            const auto found = dayOf.find(TextOf(NoteBuffer.Title).substr(0, DateKeyLength));
            if (found == dayOf.end()) continue;
            const auto day = static_cast<std::size_t>(found->second);
            if (!Shown.Days[day]) Shown.First[day] = i;
            Shown.Days[day] = true;
        }
    }
    CloseAppointments();
    return Shown;
}

void DrawGrid(int highlight) {
    DrawMonthGrid(highlight, PagesOfShownMonth().Days);
}

void RedrawCalendar() {
    DrawCalendarScreen();
    DrawMonthFrame();
    DrawGrid(1);
}

void ReloadCalendar() {
    CountAppointments();
    ForgetPages();
    DrawGrid(0);
    DrawGrid(1);
}

void DrawPageText() {
    SetPen(Config.WindowForeground);
    ShowBodyText(90, 108, PageLineLength, PageLines);
}

void FindTodayPage() {
    MakeTodayText();
    if (OpenAppointments()) {
        CountNoteRecords();
        for (int64_t i = 0; i < RecordCount; ++i) {
            ReadNoteRecord(i);
            if (IoStatus() == 0 && TextOf(NoteBuffer.Title) == TodayText) {
                PageIndex = i;
                PageFound = 1;
            }
        }
    }
    CloseAppointments();
}

// Shows page PageIndex as far as it could be read, never what the last read left.
RecordState ShowAppointmentPage() {
    RecordState state = RecordState::Unreadable;
    if (OpenAppointments())
        state = ReadNoteRecordForUpdate(PageIndex);
    else
        ClearNoteBuffer();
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
    return state;
}

// A page that cannot be read whole when it is shown for the edit is not written over.
void UpdateAppointment() {
    PageIndex = -1;
    MakeTodayText();
    if (OpenAppointments()) {
        CountNoteRecords();
        for (int64_t i = 0; i < RecordCount && PageIndex < 0; ++i) {
            ReadNoteRecord(i);
            if (IoStatus() == 0 && TextOf(NoteBuffer.Title) == TodayText) PageIndex = i;
        }
    }
    CloseAppointments();
    if (PageIndex >= 0 && ShowAppointmentPage() == RecordState::Unreadable) {
        ShowUnreadableRecordBox();
    } else if (PageIndex >= 0) {
        EditText(10, 9, 50, 14);
        // A file that cannot be opened again stops the program rather than drop the edit.
        OpenAppointments();
        WriteNoteRecord(PageIndex);
        CloseAppointments();
    }
    RedrawCalendar();
    PageIndex = 0;
    ScanCode = 0;
    KeyChar = 0;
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
    DrawNewPageWindow();
    MakeTodayText();
    SetText(NoteBuffer.Title, TodayText);
    std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
    EditText(10, 9, 50, 14);
    SetCursorShape();
    PageIndex = AppendNoteRecord();
    CloseAppointments();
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

// Every page of the day becomes an empty record, in place.
void DeleteAppointment() {
    MakeTodayText();
    const std::string key = TodayText.substr(0, DateKeyLength);
    const bool open = OpenAppointments();
    CountNoteRecords();
    for (int64_t i = 0; i < RecordCount; ++i) {
        ReadNoteRecord(i);
        if (IoStatus() != 0 || TextOf(NoteBuffer.Title).substr(0, DateKeyLength) != key) continue;
        PageIndex = i;
        ClearNoteBuffer();
        WriteNoteRecord(PageIndex);
    }
    // A file that cannot be opened again is not passed over when the day has pages: the
    // write stops the program.
    if (!open && Shown.Days[CurrentDay]) WriteNoteRecord(Shown.First[CurrentDay]);
    CloseAppointments();
}

bool AskDeleteNote() {
    DrawQuestionBox();
    DrawTextIn(180, 120, LightGrey, "DO YOU WANT TO DELETE THIS NOTE [Y/N] ?");
    return AnsweredYes();
}

void EraseAllPages() {
    const int code = DosErase(AppointmentFileName);
    if (code != DosOk && code != DosFileNotFound) {
        ShowErrorBox(188, " CANNOT ERASE THE NOTES - NOTHING CHANGED. ");
        return;
    }
    CreateAppointmentFile();
    CountAppointments();
    ForgetPages();
}

// Enter shows the selected day's page, if it has one; one more key, U to update it.
void ViewPage() {
    const MonthPages& pages = PagesOfShownMonth();
    MakeTodayText();
    if (pages.Days[CurrentDay]) {
        PageIndex = pages.First[CurrentDay];
        ShowAppointmentPage();
    }
    GetKey();
    if (LetterKey('u')) UpdateAppointment();
    KeyChar = 0;
    RedrawCalendar();
}

void DeletePage() {
    if (AskDeleteNote()) DeleteAppointment();
    DrawCalendarScreen();
    DrawMonthFrame();
    DrawGrid(0);
    DrawGrid(1);
    ReloadCalendar();
    ConsumeEvent();
}

void AddPage() {
    PageIndex = 0;
    AddAppointment();
    CountAppointments();
}

// A date the service refuses changes nothing, and the redraw that follows reads the date
// back, so a move to a day that does not exist simply does not happen.
void YearMove(int step) {
    SetDate(CurrentYear + step, CurrentMonth, CurrentDay);
    DrawMonthFrame();
    DrawGrid(0);
    DrawGrid(1);
}

void MonthMove(int step) {
    int year = CurrentYear;
    int month = CurrentMonth + step;
    if (month < 1) {
        month = MonthsInYear;
        --year;
    }
    if (month > MonthsInYear) {
        month = 1;
        ++year;
    }
    SetDate(year, month, CurrentDay);
    DrawMonthFrame();
    DrawGrid(1);
}

void DayMove(int step) {
    SetDate(CurrentYear, CurrentMonth, CurrentDay + step);
    DrawGrid(1);
}

// The question's cells are black on cyan; later console text goes back to the colours it had.
void AskEraseAllPages() {
    const int foreground = ConsoleForeground(), background = ConsoleBackground();
    FillTextCells(10, 10, 65, 12, ' ', Black, Cyan);
    DrawTextFrame(10, 10, 65, 12, Black, Cyan, 0);
    WriteTextAt(12, 11, "ERASE ALL NOTES ???   CONTINUE [Y/N] ?");
    const bool erase = AnsweredYes();
    ConsoleSetColours(foreground, background);
    if (erase) EraseAllPages();
    RedrawCalendar();
}

void ShowCalendarHelp() {
    ShowHelpUntilEvent(CalendarHelpPage);
    RedrawCalendar();
}

// Every test runs after every event, in this order, on the event variables as they stand.
Next HandleCalendarEvent() {
    if (KeyChar == KeyEnter) ViewPage();
    if (Pressed(CalendarButtons[DeleteButton])) DeletePage();
    if (Pressed(CalendarButtons[UpdateButton])) UpdateAppointment();
    if (Pressed(CalendarButtons[AddButton])) AddPage();
    if (ScanCode == ScanEnd) YearMove(1);
    if (ScanCode == ScanHome) YearMove(-1);
    if (ScanCode == ScanPgUp || Clicked(MonthArrows[EarlierMonthArrow])) MonthMove(-1);
    if (ScanCode == ScanPgDn || Clicked(MonthArrows[LaterMonthArrow])) MonthMove(1);
    if (ScanCode == ScanRight || Clicked(CalendarButtons[DayLaterArrow])) DayMove(1);
    if (ScanCode == ScanLeft || Clicked(CalendarButtons[DayEarlierArrow])) DayMove(-1);
    if (ScanCode == ScanDown || Clicked(CalendarButtons[WeekLaterArrow])) {
        // Past the month's end the same date is set again, which changes nothing.
        DayMove(CurrentDay + DaysInWeek <= MonthLength ? DaysInWeek : 0);
    }
    if ((ScanCode == ScanUp || Clicked(CalendarButtons[WeekEarlierArrow])) &&
        CurrentDay - DaysInWeek >= 1)
        DayMove(-DaysInWeek);
    if (ScanCode == ScanAltF10) AskEraseAllPages();
    if (Pressed(CalendarButtons[HelpButton])) ShowCalendarHelp();
    if (KeyChar != KeyEsc && !Clicked(CalendarButtons[EscField])) return Next::Stay;
    ConsumeEvent();
    SetDate(SavedDate.Year, SavedDate.Month, SavedDate.Day);
    return Next::Leave;
}

} // namespace

void AppointmentCalendar() {
    DrawCalendarScreen();
    SavedDate = GetDate();
    SetCursorShape();
    DrawMonthFrame();
    CountAppointments();
    ForgetPages();
    DrawGrid(0);
    DrawGrid(1);
    for (;;) {
        WaitEvent();
        if (HandleCalendarEvent() == Next::Leave) return;
    }
}
