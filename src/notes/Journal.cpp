#include "notes/Journal.h"

#include "calendar/Dates.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "ui/Help.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Numbers.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"
#include "textentry/InputField.h"

#include <cstring>

int32_t JournalIndex = 0;
std::string FindText;
uint8_t FindStop = 0;

namespace {

constexpr const char* JournalFileName = "HJOURNAL.DAT";
constexpr int SearchStarts = 1250; // start positions 0-1249 are tried

char FoldCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

void RedrawJournalPage() {
    DrawJournalWindow();
    ShowJournalRecord();
}

// The last page's record number; 0 for a file without records, so that paging never
// leaves the file.
int32_t LastJournalIndex() {
    return RecordCount > 0 ? RecordCount - 1 : 0;
}

void DrawJournalPageText() {
    SetPen(Config.WindowForeground);
    ShowBodyText(72, 72, 54, 18, true);
}

void DrawMessage(const char* text) {
    DrawTextIn(150, 340, Red, text);
}

void ClearMessage() {
    FillBox(140, 338, 440, 350, LightGrey, Config.BarColour, SolidFill);
}

void WriteJournalRecord(int32_t n) {
    OpenNoteFile(JournalFileName);
    WriteNoteRecord(n);
    CloseNoteFile();
}

void NextJournalPage() {
    if (JournalIndex + 1 < RecordCount) ++JournalIndex;
    RedrawJournalPage();
}

void PreviousJournalPage() {
    if (JournalIndex != 0) --JournalIndex;
    RedrawJournalPage();
}

void AddJournalPage() {
    std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
    DrawJournalWindow();
    EditText(8, 6, 55, 17);
    KeyChar = 0;
    OpenNoteFile(JournalFileName);
    AppendNoteRecord();
    CloseNoteFile();
    ShowJournalStatus();
    JournalIndex = LastJournalIndex();
    ShowJournalRecord();
}

void DeleteJournalPage() {
    DrawQuestionBox();
    DrawTextIn(96, 120, LightGrey, "  DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ? ");
    if (AnsweredYes()) {
        std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
        DrawJournalWindow();
        WriteJournalRecord(JournalIndex);
    }
    RedrawJournalPage();
    ShowJournalStatus();
}

long AskMoveTarget() {
    DrawMoveQuestion(JournalIndex + 1);
    InputField(43, 9, 40, "");
    return WholeNumber(InputText);
}

bool ConfirmOverwrite(long target) {
    DrawOverwriteQuestion(target);
    return AnsweredYes();
}

void MoveJournalPage() {
    const long target = AskMoveTarget();
    if (ConfirmOverwrite(target) && target >= 1 && target < RecordCount) {
        OpenNoteFile(JournalFileName);
        ReadNoteRecord(JournalIndex);
        WriteNoteRecord(static_cast<int32_t>(target - 1));
        CloseNoteFile();
    }
    KeyChar = 0;
    JournalIndex = 0;
    RedrawJournalPage();
    ShowJournalStatus();
}

void UpdateJournalPage() {
    OpenNoteFile(JournalFileName);
    ReadNoteRecord(JournalIndex);
    CloseNoteFile();
    IoStatus();
    EditText(8, 6, 55, 17);
    KeyChar = 0;
    WriteJournalRecord(JournalIndex);
    ShowJournalRecord();
    KeyChar = 0;
    ScanCode = 0;
}

void ShowJournalHelp() {
    ShowHelp(6);
    WaitEvent();
    KeyChar = 0;
    MouseButton = 0;
    FillDesktop(0, 38, 720, 332);
    RedrawJournalPage();
}

void ReadFindText() {
    FillBox(120, 145, 500, 175, LightGrey, Red, SolidFill);
    FillBox(200, 153, 480, 167, LightGrey, Black, SolidFill);
    SetPen(LightGrey);
    DrawRectangle(120, 145, 500, 175);
    DrawRectangle(200, 153, 480, 168);
    DrawTextIn(145, 158, LightGrey, "FIND : ");
    SetPen(Black);
    DrawRectangle(120, 145, 500, 175);
    ConsoleGoto(27, 12);
    FindText = ConsoleReadLine(255);
}

int32_t CountJournalRecords() {
    OpenNoteFile(JournalFileName);
    CountNoteRecords();
    CloseNoteFile();
    IoStatus();
    return RecordCount;
}

void SearchAllJournalPages() {
    const int32_t count = CountJournalRecords();
    for (JournalIndex = 0; JournalIndex < count; ++JournalIndex) {
        OpenNoteFile(JournalFileName);
        ReadNoteRecord(JournalIndex);
        CloseNoteFile();
        if (IoStatus() == 0) SearchJournalRecord();
        if (FindStop) return;
    }
    DrawMessage("      LAST RECORD - PRESS ANY KEY");
    Beep();
    GetKey();
    JournalIndex = 0;
}

void SearchJournal() {
    FindStop = 0;
    ReadFindText();
    if (!FindText.empty()) SearchAllJournalPages();
    ClearMessage();
    RedrawJournalPage();
    // The answers to the search's questions are not commands of the screen.
    KeyChar = 0;
    ScanCode = 0;
}

void OpenJournal() {
    CountJournalRecords();
    DrawJournalScreen();
    JournalIndex = 0;
    ShowJournalRecord();
}

// Runs one event's tests; false when the user leaves.
bool HandleJournalEvent() {
    if (ScanCode == ScanPgDn || ClickIn(435, 455, 15, 35)) NextJournalPage();
    if (LetterKey('f') || LeftClickIn(375, 420, 15, 35)) SearchJournal();
    if (ScanCode == ScanPgUp || ClickIn(465, 485, 15, 35)) PreviousJournalPage();
    if (ScanCode == ScanHome) {
        JournalIndex = 0;
        RedrawJournalPage();
    }
    if (ScanCode == ScanEnd) {
        JournalIndex = LastJournalIndex();
        RedrawJournalPage();
    }
    if (LetterKey('a') || LeftClickIn(80, 130, 15, 35)) AddJournalPage();
    if (LetterKey('d') || LeftClickIn(230, 290, 15, 35)) DeleteJournalPage();
    if (LetterKey('m') || LeftClickIn(305, 360, 15, 35)) MoveJournalPage();
    if (LetterKey('u') || LeftClickIn(150, 210, 15, 35)) UpdateJournalPage();
    if (LetterKey('h') || LeftClickIn(11, 50, 15, 35)) ShowJournalHelp();
    return !(KeyChar == KeyEsc || LeftClickIn(0, 50, NoLowBound, 15));
}

} // namespace

void DrawJournalWindow() {
    FillBox(60, 50, 580, 60, Black, Blue, SolidFill);
    FillBox(60, 60, 580, 300, Config.WindowForeground, Config.WindowBackground, SolidFill);
    FillBox(65, 302, 590, 312, Black, Black, SolidFill);
    FillBox(581, 65, 595, 312, Black, Black, SolidFill);
    DrawRectangle(59, 49, 581, 61);
    DrawRectangle(63, 63, 577, 297);
}

void DrawJournalScreen() {
    DrawScreenBars();
    DrawJournalWindow();
    SetPen(Black);
    DrawDateLine(500, 2);
    DrawTextIn(5, 2, Black, "ESC");
    DrawTextIn(250, 2, Black, "   JOURNAL");
    FillBox(0, 14, 720, 34, Black, Config.MenuBarColour, SolidFill);
    DrawButton(375, 17, 420, 30, Black, LightGrey, "Find");
    DrawButton(80, 17, 130, 30, Black, LightGrey, "Add");
    DrawButton(230, 17, 290, 30, Black, LightGrey, "Delete");
    DrawButton(305, 17, 355, 30, Black, LightGrey, "Move");
    DrawButton(150, 17, 210, 30, Black, LightGrey, "Update");
    DrawButton(10, 17, 60, 30, Black, LightGrey, "Help");
    SetPen(Black);
    DrawArrowButton(435, 11, 0);
    DrawArrowButton(465, 11, 1);
}

void ShowJournalRecord() {
    OpenNoteFile(JournalFileName);
    ReadNoteRecord(JournalIndex);
    if (IoStatus() != 0) {
        CloseNoteFile(); // the handle is not left open behind a failed read
        IoStatus();
        return;
    }
    DrawJournalPageText();
    CloseNoteFile();
    IoStatus();
    ShowJournalStatus();
}

void ShowJournalStatus() {
    OpenNoteFile(JournalFileName);
    CountNoteRecords();
    CloseNoteFile();
    if (IoStatus() != 0) return;
    FillBox(120, 340, 190, 349, LightGrey, Config.BarColour, SolidFill);
    FillBox(450, 340, 600, 349, LightGrey, Config.BarColour, SolidFill);
    DrawTextIn(20, 340, Black, "   RECORD ");
    DrawTextIn(120, 340, Black, std::to_string(JournalIndex + 1));
    DrawTextIn(450, 340, Black, "TOTAL RECORDS");
    DrawTextIn(570, 340, Black, std::to_string(RecordCount));
}

int FindInJournalBody(const char* body, const std::string& text, int start) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return -1;
    // Positions past the end of Body are never compared: such starts cannot match.
    for (int p = start; p < SearchStarts && p + length <= BodySize; ++p) {
        int k = 0;
        while (k < length && FoldCase(body[p + k]) == FoldCase(text[k])) ++k;
        if (k == length) return p;
    }
    return -1;
}

void SearchJournalRecord() {
    int p = FindInJournalBody(NoteBuffer.Body, FindText, 0);
    while (p >= 0) {
        RedrawJournalPage();
        DrawMessage("   FOUND. CONTINUE SEARCH [Y/N] ? ");
        Beep();
        GetKey();
        if (KeyChar == KeyEsc || KeyChar == 'n' || KeyChar == 'N') {
            FindStop = 1;
            return;
        }
        ClearMessage();
        p = FindInJournalBody(NoteBuffer.Body, FindText, p + 1);
    }
}

void Journal() {
    OpenJournal();
    for (;;) {
        WaitEvent();
        if (!HandleJournalEvent()) break;
    }
    KeyChar = 0;
    MouseButton = 0;
}
