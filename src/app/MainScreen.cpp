#include "app/MainScreen.h"

#include "calculator/Calculator.h"
#include "calendar/AppointmentBook.h"
#include "calendar/Dates.h"
#include "lists/SlotLists.h"
#include "notes/Journal.h"
#include "notes/NotePad.h"
#include "phonebook/PhoneBook.h"
#include "phonebook/Printing.h"
#include "phonebook/serial/SerialLayer.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"
#include "pc/Version.h"
#include "setup/SetupMenu.h"
#include "app/GraphicsStartup.h"
#include "ui/Help.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Numbers.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"
#include "textentry/InputField.h"

#include <cstring>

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

bool DataFileExists(const DataFile& file) {
    switch (file.Kind) {
    case DataKind::NoteRecords:
        OpenNoteFile(file.Name);
        CloseNoteFile();
        break;
    case DataKind::PhoneRecords:
        OpenPhoneFile(file.Name);
        ClosePhoneFile();
        break;
    case DataKind::Settings: {
        DosFile text;
        NoteIoError(DosOpenForReading(text, file.Name));
        NoteIoError(DosClose(text));
        break;
    }
    }
    return IoStatus() == 0;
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
        if (!DataFileExists(file)) CreateDataFile(file);
    }
}

void TimePopup() {
    FillBox(231, 150, 425, 180, Red, Red, EmptyFill);
    FillBox(226, 145, 420, 175, Black, Red, SolidFill);
    DrawRectangle(226, 145, 420, 175);
    ShowTime();
    GetKey();
    FillBox(226, 145, 440, 200, Config.ScreenBackground, Config.ScreenBackground, PatternInUse);
    KeyChar = 0;
}

void StepPattern(int step) {
    PatternInUse = static_cast<uint8_t>(PatternInUse + step);
    Config.BackgroundPattern = PatternInUse;
    WriteConfig();
    DrawMainScreen();
}

void MoreBar() {
    KeyChar = 0;
    MouseButton = 0;
    FillBox(0, 14, 720, 34, Black, Config.MenuBarColour, SolidFill);
    DrawButton(10, 17, 130, 30, Black, LightGrey, "F1 Calculator");
    DrawButton(150, 17, 220, 30, Black, LightGrey, "F2 Time");
    DrawButton(240, 17, 380, 30, Black, LightGrey, "Vital Statistics");
    DrawTextIn(24, 21, Red, "1");
    DrawTextIn(164, 21, Red, "2");
    SetPen(Black);
    DelayMs(200);
    WaitEvent();
    if (KeyChar == 'v' || KeyChar == 'V' || ClickIn(240, 340, NoLowBound, NoHighBound)) {
        DrawInformationTitle();
        VitalStatistics();
        DrawMainScreen();
    }
    if (ExtendedKey(ScanF1) || LeftClickIn(11, 130, 13, 35)) {
        MouseButton = 0;
        Calculator();
        DrawMainScreen();
        KeyChar = 0;
    }
    if (ExtendedKey(ScanF2) || ClickIn(150, 220, NoLowBound, NoHighBound)) TimePopup();
    DrawMenuBar();
    KeyChar = 0;
    MouseButton = 0;
}

// The start-up alert.
void BeepThreeTimes() {
    Beep();
    Beep();
    Beep();
}

// Month and day from the fixed positions of a reminder's Title, read whatever its length:
// "m/dd" or "mm/dd"; a text that is not a whole number gives 0.
void ReminderDate(const LengthText<80>& title, int& month, int& day) {
    const std::string chars(title.Chars, sizeof title.Chars);
    std::string monthText, dayText;
    if (chars[1] == '/') {
        monthText = chars.substr(0, 1);
        dayText = chars.substr(2, 2);
    }
    if (chars[2] == '/') {
        monthText = chars.substr(0, 2);
        dayText = chars.substr(3, 2);
    }
    month = static_cast<int>(WholeNumber(monthText));
    day = static_cast<int>(WholeNumber(dayText));
}

void ShowReminderDisplay() {
    FillBox(0, 0, 640, 350, Config.ScreenForeground, Config.ScreenBackground, PatternInUse);
    FillBox(235, 25, 418, 38, Black, Black, SolidFill);
    FillBox(230, 20, 410, 32, Black, Cyan, SolidFill);
    DrawTextIn(180, 326, LightGrey, "Press any key or click mouse button");
    DrawTextIn(230, 23, Black, "    JUST A REMINDER");
    DrawReminderFrame();
    ShowReminderRecord();
    BeepThreeTimes();
    WaitEvent();
}

void ReminderCheck() {
    OpenNoteFile("HREMIND.DAT");
    ReminderIndex = 0;
    for (int32_t i = 0; i <= 14; ++i) {
        ReadNoteRecord(i);
        int month = 0, day = 0;
        ReminderDate(NoteBuffer.Title, month, day);
        if (month == CurrentMonth && day == CurrentDay) {
            ShowReminderDisplay();
            break;
        }
        ++ReminderIndex;
    }
    CloseNoteFile();
}

void AppointmentCheck() {
    FillBox(0, 0, 650, 350, Black, Black, SolidFill);
    MakeTodayText();
    OpenNoteFile("HAPPOINT.DAT");
    CountNoteRecords();
    for (int32_t i = 1; i < RecordCount; ++i) {
        ReadNoteRecord(i);
        if (TextOf(NoteBuffer.Title) == TodayText) {
            BeepThreeTimes();
            AppointmentCalendar();
            KeyChar = 0;
            break;
        }
    }
    CloseNoteFile();
}

void ShowNoteDisplay() {
    FillBox(0, 0, 650, 350, Config.ScreenForeground, Config.ScreenBackground, PatternInUse);
    FillBox(60, 50, 580, 60, Black, Green, SolidFill);
    DrawRectangle(59, 49, 580, 59);
    FillBox(60, 60, 580, 300, Black, LightGrey, SolidFill);
    FillBox(65, 302, 590, 312, Black, Black, SolidFill);
    FillBox(581, 65, 595, 312, Black, Black, SolidFill);
    FillBox(235, 25, 418, 37, Black, Black, SolidFill);
    FillBox(230, 20, 410, 32, Black, Cyan, SolidFill);
    DrawTextIn(180, 325, LightGrey, "Press any key or click mouse button");
    DrawTextIn(230, 23, Black, "      JUST A NOTE");
    ShowNoteText();
    BeepThreeTimes();
    WaitEvent();
    KeyChar = 0;
}

// A note pad that cannot be read shows nothing, rather than what another file left behind.
void NoteCheck() {
    if (OpenNoteFile("Hnote.dat") != 0) return;
    ReadNoteRecord(0);
    CloseNoteFile();
    if (IoStatus() != 0) return;
    for (char c : NoteBuffer.Body) {
        if (c != 0) {
            ShowNoteDisplay();
            return;
        }
    }
}

void StartUpDisplays() {
    const int option = Config.DisplayOption;
    if (option <= 4) ReadSystemDate();
    if (option == 4 || option == 0 || option == 3) ReminderCheck();
    if (option == 4 || option == 2 || option == 1) AppointmentCheck();
    NoteCheck();
}

// The Calendar entry beeps three times when today has a page, as HAPPOINT.dat shows it.
void CalendarAlert() {
    ReadSystemDate();
    MakeTodayText();
    bool found = false;
    OpenNoteFile("HAPPOINT.dat");
    CountNoteRecords();
    for (int32_t i = 0; i < RecordCount && !found; ++i) {
        ReadNoteRecord(i);
        found = IoStatus() == 0 && TextOf(NoteBuffer.Title) == TodayText;
    }
    CloseNoteFile();
    IoStatus();
    if (found) {
        BeepThreeTimes();
    }
}

} // namespace

std::string TwoDigits(int n) {
    std::string text = std::to_string(n);
    return text.size() == 1 ? "0" + text : text;
}

void ShowTime() {
    DosTime now = GetTime();
    int hour = now.Hour;
    const char* half = hour < 12 ? " AM    " : " PM    ";
    if (hour > 12) hour -= 12;
    ConsoleGoto(32, 12);
    ConsoleWrite("      " + TwoDigits(hour) + ":" + TwoDigits(now.Minute) + half);
}

void DrawInformationTitle() {
    FillBox(0, 0, 720, 10, Black, LightGrey, SolidFill);
    DrawTextIn(250, 2, Black, "   INFORMATION");
}

void DrawMenuBar() {
    struct MenuButton {
        const char* Caption;
        int X1, X2;
    };
    static constexpr MenuButton Buttons[] = {
        {"Setup", 10, 60},  {"Note", 80, 124},      {"Calendar", 140, 220}, {"Phone", 240, 290},
        {"Todo", 310, 354}, {"Reminder", 370, 450}, {"Journal", 470, 540},  {"More >>", 560, 625},
    };
    FillBox(0, 14, 720, 34, Black, Config.MenuBarColour, SolidFill);
    for (const MenuButton& button : Buttons)
        DrawButton(button.X1, 17, button.X2, 30, Black, LightGrey, button.Caption);
}

void DrawMainScreen() {
    FillBox(0, 0, 720, 350, Black, Black, SolidFill);
    FillBox(0, 0, 720, 10, Black, Config.BarColour, SolidFill);
    FillBox(0, 14, 720, 28, Black, Config.MenuBarColour, SolidFill);
    FillBox(0, 28, 720, 32, Black, Black, SolidFill);
    FillDesktop(0, 38, 720, 332);
    FillBox(0, 337, 720, 350, Black, Config.BarColour, SolidFill);
    SetPen(Black);
    DrawLine(45, 0, 45, 10);
    DrawLine(600, 0, 600, 10);
    DrawLine(20, 335, 20, 350);
    DrawLine(610, 335, 610, 350);
    DrawText(610, 2, "ESC");
    DrawText(5, 2, "Help");
    DrawTextIn(5, 2, Red, "H");
    DrawTextIn(70, 340, Black, VersionBanner);
    DrawTextIn(250, 2, Black, "   MAIN SCREEN");
    SetPen(Black);
    DrawMenuBar();
}

void StartUp() {
    StartPrinter();
    StartSerialSupport();
    StartGraphics();
    LoadHelp();
    ReadConfig();
    PatternInUse = static_cast<uint8_t>(Config.BackgroundPattern);
    CreateMissingDataFiles();
    MouseReset();
    if (Config.MouseOff == 1) MouseEnabled = 0;
    StartUpDisplays();
}

void MainLoop() {
    for (;;) {
        WaitEvent();
        if (LetterKey('p') || LeftClickIn(240, 290, NoLowBound, NoHighBound)) {
            PhoneBook();
            DrawMainScreen();
        }
        if (LetterKey('c') || LeftClickIn(140, 218, NoLowBound, NoHighBound)) {
            CalendarAlert();
            AppointmentCalendar();
            DrawMainScreen();
        }
        if (LetterKey('n') || LeftClickIn(80, 120, NoLowBound, NoHighBound)) {
            NotePad();
            DrawMainScreen();
        }
        if (LetterKey('j') || LeftClickIn(470, 540, NoLowBound, NoHighBound)) {
            Journal();
            DrawMainScreen();
        }
        if (LetterKey('t') || LeftClickIn(310, 350, NoLowBound, NoHighBound)) {
            TodoList();
            DrawMainScreen();
        }
        if (LetterKey('r') || LeftClickIn(370, 450, NoLowBound, NoHighBound)) {
            ReminderList();
            DrawMainScreen();
        }
        if (LetterKey('s') || LeftClickIn(11, 60, 13, NoHighBound)) {
            SetupMenu();
            DrawMainScreen();
        }
        if (ExtendedKey(ScanF1)) {
            Calculator();
            DrawMainScreen();
        }
        if (LetterKey('v')) {
            DrawInformationTitle();
            VitalStatistics();
            DrawMainScreen();
        }
        if (LetterKey('h') || LeftClickIn(1, 60, NoLowBound, 13)) {
            ShowHelp(1);
            WaitEvent();
            KeyChar = 0;
            DrawMainScreen();
        }
        if (ExtendedKey(ScanF2)) TimePopup();
        if (ExtendedKey(ScanF5) && PatternInUse < 16) StepPattern(1);
        if (ExtendedKey(ScanF6) && PatternInUse > 0) StepPattern(-1);
        if (LetterKey('m') || LeftClickIn(560, 625, 13, NoHighBound)) MoreBar();
        if (KeyChar == KeyEsc || LeftClickIn(590, 650, NoLowBound, 13)) return;
    }
}

void RunOrganiser() {
    StartUp();
    DrawMainScreen();
    MainLoop();
    Halt(0);
}
