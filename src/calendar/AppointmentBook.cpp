#include "calendar/AppointmentBook.h"
#include "calendar/AppointmentBookInternal.h"

#include "calendar/Dates.h"
#include "model/BufferedRecords.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/RecordFile.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"
#include "ui/Help.h"
#include "ui/Questions.h"
#include "ui/TextCells.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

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

std::string OpenedAppointmentEntry; // the directory entry the last count opened

void CountAppointments() {
    OpenAppointments();
    CountNoteRecords();
    OpenedAppointmentEntry = OpenNoteFileEntry();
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

// The days of the month that a pass before the calendar's opening found, for that opening.
struct HandedPages {
    bool Kept = false;
    std::string Entry; // the directory entry the pass read
    int64_t Records = 0;
    MonthPages Pages;
};
HandedPages Handed;

// The date texts of a month's days, and which of them a Title's first 10 characters are.
class MonthKeys {
  public:
    MonthKeys(int year, int month)
        : Days(DaysInMonth(year, month)), Prefix(std::to_string(month) + "/") {
        for (int day = 1; day <= Days; ++day)
            Texts[static_cast<std::size_t>(day)] = DateText(month, day, year);
    }

    // The day whose date text the key is; 0 for none. The digits after the month's give the
    // one day it can be, which is then compared whole.
    int DayOf(const LengthText<80>& title) const {
        const std::size_t length =
            std::min({static_cast<std::size_t>(title.Length), sizeof title.Chars, DateKeyLength});
        const std::string_view key(title.Chars, length);
        if (key.size() <= Prefix.size() || key.substr(0, Prefix.size()) != Prefix) return 0;
        int day = 0;
        for (std::size_t i = Prefix.size(); i < key.size() && i < Prefix.size() + 2; ++i) {
            if (key[i] < '0' || key[i] > '9') break;
            day = day * 10 + (key[i] - '0');
        }
        if (day < 1 || day > Days || key != Texts[static_cast<std::size_t>(day)]) return 0;
        return day;
    }

  private:
    int Days;
    std::string Prefix; // the month's digits and the slash
    std::array<std::string, 32> Texts;
};

MonthPages NoPagesOf(int year, int month) {
    MonthPages pages{year, month, {}, {}};
    pages.First.fill(-1);
    return pages;
}

// Counts the page in for its day, when its Title is a date of the month.
void TakePage(MonthPages& pages, const MonthKeys& keys, int64_t record,
              const LengthText<80>& title) {
    const int found = keys.DayOf(title);
    if (found == 0) return;
    const auto day = static_cast<std::size_t>(found);
    if (!pages.Days[day]) pages.First[day] = record;
    pages.Days[day] = true;
}

// One pass over the named file, the agenda's: every page read once, handed to look, and
// counted in for pages of year and month. Leaves RecordCount as the file's count and
// NoteBuffer as the last page, as reading each page into the buffer would; the directory entry
// read goes to entry.
MonthPages PassOverPages(std::string_view name, const Agenda& agenda, int year, int month,
                         const AppointmentLook& look, int64_t& records, std::string& entry) {
    MonthPages pages = NoPagesOf(year, month);
    const MonthKeys keys(year, month);
    IoStatus(); // as every open of the file, no earlier error is left pending
    RecordScanOf<NoteRecord> file(name);
    records = RecordCount = file.Records();
    entry = file.Entry();
    const NoteRecord* last = nullptr; // valid until the next read
    agenda.Pages(file, 0, [&](const Agenda::Seen& seen) {
        look(seen);
        if (seen.Page != nullptr) TakePage(pages, keys, seen.Record, seen.Page->Title);
        last = seen.Page;
        return true;
    });
    if (last != nullptr) NoteBuffer = *last;
    return pages;
}

// The agenda of the selected day, as the calendar's date fields hold it.
Agenda SelectedDay() {
    return Agenda(CurrentYear, CurrentMonth, CurrentDay);
}

void ForgetPages() {
    Shown.Year = 0;
}

const MonthPages& PagesOfShownMonth() {
    ReadSystemDate();
    if (Shown.Year == CurrentYear && Shown.Month == CurrentMonth) return Shown;
    int64_t records = 0;
    std::string entry;
    Shown = PassOverPages(
        AppointmentFileName, SelectedDay(), CurrentYear, CurrentMonth, [](const Agenda::Seen&) {},
        records, entry);
    return Shown;
}

// The opening takes the days the pass before it found, when it reads the same file of the
// same length.
void TakeHandedPages() {
    const bool same =
        Handed.Kept && Handed.Entry == OpenedAppointmentEntry && Handed.Records == RecordCount;
    if (same) Shown = Handed.Pages;
    ForgetScannedPages();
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

// Add's rule: the last page of the selected day, from the first record on, each page read into
// the record buffer (which a new page then starts from); a page that cannot be read is none.
void FindTodayPage() {
    MakeTodayText();
    if (OpenAppointments()) {
        CountNoteRecords();
        BufferedNoteRecords pages(RecordCount, BufferedNoteRecords::Unread::None);
        SelectedDay().Pages(pages, 0, [](const Agenda::Seen& page) {
            if (page.Due) {
                PageIndex = page.Record;
                PageFound = 1;
            }
            return true;
        });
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
    ConsumeEvent();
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
    ConsumeEvent();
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
    ConsumeEvent();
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

void ScanAppointmentPages(std::string_view name, const Agenda& agenda,
                          const AppointmentLook& look) {
    const DosDate today = GetDate();
    HandedPages handed;
    handed.Pages =
        PassOverPages(name, agenda, today.Year, today.Month, look, handed.Records, handed.Entry);
    handed.Kept = !handed.Entry.empty();
    Handed = std::move(handed);
}

void ForgetScannedPages() {
    Handed = HandedPages{};
}

void OpenCalendarPages() {
    CountAppointments();
    ForgetPages();
    TakeHandedPages();
}

PageDays ShownPageDays() {
    return PagesOfShownMonth().Days;
}

void AppointmentCalendar() {
    DrawCalendarScreen();
    SavedDate = GetDate();
    SetCursorShape();
    DrawMonthFrame();
    OpenCalendarPages();
    DrawGrid(0);
    DrawGrid(1);
    for (;;) {
        WaitEvent();
        if (HandleCalendarEvent() == Next::Leave) return;
    }
}
