#include "notes/Journal.h"
#include "notes/JournalInternal.h"

#include "calendar/Dates.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Numbers.h"
#include "storage/RecordFile.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"
#include "ui/Help.h"
#include "ui/Questions.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr const char* JournalFileName = "HJOURNAL.DAT";
constexpr int SearchStarts = 1250; // start positions 0-1249 are tried
constexpr std::size_t FindTextLimit = 255;
constexpr uint8_t JournalHelpPage = 6;

// Record number of the page shown; as wide as the file's record numbers, so that paging and
// the search reach every page of a long journal.
int64_t JournalIndex = 0;
std::string FindText; // the search text, up to 255 characters
uint8_t FindStop = 0; // set when the user ends a search

enum JournalButton {
    FindButton,
    AddButton,
    DeleteButton,
    MoveButton,
    UpdateButton,
    HelpButton,
    NextPageArrow,
    PreviousPageArrow,
    EscField
};

// The menu bar's buttons and arrows, in the order they are drawn.
constexpr ButtonRow JournalButtons[] = {
    {"Find", 'f', RaisedButton, {375, 17, 420, 30}, {375, 420, 15, 35}, LeftButton},
    {"Add", 'a', RaisedButton, {80, 17, 130, 30}, {80, 130, 15, 35}, LeftButton},
    {"Delete", 'd', RaisedButton, {230, 17, 290, 30}, {230, 290, 15, 35}, LeftButton},
    {"Move", 'm', RaisedButton, {305, 17, 355, 30}, {305, 360, 15, 35}, LeftButton},
    {"Update", 'u', RaisedButton, {150, 17, 210, 30}, {150, 210, 15, 35}, LeftButton},
    {"Help", 'h', RaisedButton, {10, 17, 60, 30}, {11, 50, 15, 35}, LeftButton},
    {"", 0, DownArrowButton, {435, 11}, {435, 455, 15, 35}, AnyButton},
    {"", 0, UpArrowButton, {465, 11}, {465, 485, 15, 35}, AnyButton},
    {"", 0, ClickField, {}, {0, 50, NoLowBound, 15}, LeftButton},
};

constexpr int LetterCount = 26;
constexpr char CaseBit = 'a' - 'A';

// a-z made A-Z: the search ignores the case of those letters only.
char FoldCase(char c) {
    return static_cast<unsigned char>(c - 'a') < LetterCount ? static_cast<char>(c - CaseBit) : c;
}

// Sixteen bytes at a time, in whatever vector registers the machine has.
constexpr int LaneCount = 16;
typedef unsigned char Lanes __attribute__((vector_size(LaneCount)));
typedef uint64_t LaneWords __attribute__((vector_size(LaneCount)));

Lanes LoadLanes(const char* from) {
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Whether any lane of a comparison's result is set.
bool AnyLane(Lanes lanes) {
    const auto words = (LaneWords)lanes;
    return (words[0] | words[1]) != 0;
}

// A character in both cases, in every lane.
struct BothCases {
    Lanes Upper, Lower;
    explicit BothCases(char c) {
        const auto upper = static_cast<unsigned char>(FoldCase(c));
        const auto lower =
            static_cast<unsigned char>(upper >= 'A' && upper <= 'Z' ? upper + CaseBit : upper);
        Upper = Lanes{} + upper;
        Lower = Lanes{} + lower;
    }
    Lanes In(Lanes bytes) const { return (Lanes)((bytes == Upper) | (bytes == Lower)); }
};

// Whether text stands at place, the case of letters aside.
bool TextAt(const char* place, const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k)
        if (FoldCase(place[k]) != FoldCase(text[k])) return false;
    return true;
}

void DrawJournalWindow() {
    DrawPageWindow(Blue);
}

void DrawJournalScreen() {
    DrawScreenBars();
    DrawJournalWindow();
    SetPen(Black);
    DrawDateLine(500, 2);
    DrawScreenTitle(250, "   JOURNAL", Black);
    DrawMenuStrip();
    DrawButtonRows(JournalButtons);
}

void ShowJournalStatus() {
    OpenNoteFile(JournalFileName);
    CountNoteRecords();
    CloseNoteFile();
    if (IoStatus() != 0) return;
    DrawRecordCounter(JournalIndex + 1, RecordCount);
}

void DrawJournalPageText() {
    SetPen(Config.WindowForeground);
    ShowBodyText(72, 72, 54, 18, true);
}

// Reads record JournalIndex into NoteBuffer and draws it, as far as it could be read; a page
// the journal does not hold draws nothing.
void ShowJournalRecord() {
    OpenNoteFile(JournalFileName);
    if (ReadNoteRecordForUpdate(JournalIndex) == RecordState::Missing) {
        CloseNoteFile(); // the handle is not left open behind a failed read
        IoStatus();
        return;
    }
    DrawJournalPageText();
    CloseNoteFile();
    IoStatus();
    ShowJournalStatus();
}

void RedrawJournalPage() {
    DrawJournalWindow();
    ShowJournalRecord();
}

// The last page's record number; 0 for a file without records, so that paging never
// leaves the file.
int64_t LastJournalIndex() {
    return RecordCount > 0 ? RecordCount - 1 : 0;
}

void DrawMessage(const char* text) {
    DrawTextIn(150, 340, Red, text);
}

void ClearMessage() {
    FillBox(140, 338, 440, 350, LightGrey, Config.BarColour, SolidFill);
}

void WriteJournalRecord(int64_t n) {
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

void FirstJournalPage() {
    JournalIndex = 0;
    RedrawJournalPage();
}

void LastJournalPage() {
    JournalIndex = LastJournalIndex();
    RedrawJournalPage();
}

void AddJournalPage() {
    std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
    DrawJournalWindow();
    EditText(8, 6, 55, 17);
    ConsumeEvent();
    OpenNoteFile(JournalFileName);
    JournalIndex = AppendNoteRecord();
    CloseNoteFile();
    ShowJournalStatus();
    ShowJournalRecord();
}

// Reads the page shown for a change: an empty record when the journal has no such page.
RecordState ReadPageForUpdate() {
    OpenNoteFile(JournalFileName);
    const RecordState state = ReadNoteRecordForUpdate(JournalIndex);
    CloseNoteFile();
    IoStatus();
    return state;
}

// The page keeps its Title; a page the journal does not hold is written as an empty one.
void DeleteJournalPage() {
    if (AskDeleteRecord()) {
        if (ReadPageForUpdate() == RecordState::Unreadable) {
            ShowUnreadableRecordBox();
        } else {
            std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
            DrawJournalWindow();
            WriteJournalRecord(JournalIndex);
        }
    }
    RedrawJournalPage();
    ShowJournalStatus();
}

void MoveJournalPage() {
    const long target = WholeNumber(AskMoveTarget(JournalIndex + 1));
    const bool confirmed = ConfirmOverwrite(target) && target >= 1;
    const int64_t count = confirmed ? NoteFileRecords(JournalFileName) : 0;
    if (confirmed && count < 0) {
        ShowUnreadableRecordBox();
    } else if (confirmed && target < count) {
        OpenNoteFile(JournalFileName);
        ReadNoteRecord(JournalIndex);
        WriteNoteRecord(static_cast<int64_t>(target - 1));
        CloseNoteFile();
    }
    ConsumeEvent();
    JournalIndex = 0;
    RedrawJournalPage();
    ShowJournalStatus();
}

// A page that cannot be read is never written over; one the journal does not hold yet is
// edited from an empty record, not from what another screen left in the buffer.
void UpdateJournalPage() {
    if (ReadPageForUpdate() == RecordState::Unreadable) {
        ShowUnreadableRecordBox();
        RedrawJournalPage();
    } else {
        EditText(8, 6, 55, 17);
        WriteJournalRecord(JournalIndex);
        ShowJournalRecord();
    }
    ConsumeEvent();
    ScanCode = 0;
}

void ShowJournalHelp() {
    ShowHelpUntilEvent(JournalHelpPage);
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
    FindText = ConsoleReadLine(FindTextLimit);
}

int64_t CountJournalRecords() {
    OpenNoteFile(JournalFileName);
    CountNoteRecords();
    CloseNoteFile();
    IoStatus();
    return RecordCount;
}

// Searches the Body in NoteBuffer for FindText, asking at each match whether to go on.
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

// One open and one read of each page for the whole search; a page is taken into NoteBuffer
// only where the text is found on it. A page that cannot be read is passed over.
void SearchAllJournalPages() {
    const int64_t count = CountJournalRecords();
    RecordScanOf<NoteRecord> pages(JournalFileName);
    for (JournalIndex = 0; JournalIndex < count; ++JournalIndex) {
        const NoteRecord* page = pages.Read(JournalIndex);
        if (page != nullptr && FindInJournalBody(page->Body, FindText, 0) >= 0) {
            NoteBuffer = *page;
            SearchJournalRecord();
        }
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
    ConsumeEvent();
    ScanCode = 0;
}

void OpenJournal() {
    CountJournalRecords();
    DrawJournalScreen();
    JournalIndex = 0;
    ShowJournalRecord();
}

// Every test runs after every event, in this order, on the event variables as they stand.
Next HandleJournalEvent() {
    if (ScanCode == ScanPgDn || Clicked(JournalButtons[NextPageArrow])) NextJournalPage();
    if (Pressed(JournalButtons[FindButton])) SearchJournal();
    if (ScanCode == ScanPgUp || Clicked(JournalButtons[PreviousPageArrow])) PreviousJournalPage();
    if (ScanCode == ScanHome) FirstJournalPage();
    if (ScanCode == ScanEnd) LastJournalPage();
    if (Pressed(JournalButtons[AddButton])) AddJournalPage();
    if (Pressed(JournalButtons[DeleteButton])) DeleteJournalPage();
    if (Pressed(JournalButtons[MoveButton])) MoveJournalPage();
    if (Pressed(JournalButtons[UpdateButton])) UpdateJournalPage();
    if (Pressed(JournalButtons[HelpButton])) ShowJournalHelp();
    return KeyChar == KeyEsc || Clicked(JournalButtons[EscField]) ? Next::Leave : Next::Stay;
}

} // namespace

int FindInJournalBody(const char* body, const std::string& text, int start) {
    const int length = static_cast<int>(text.size());
    if (length == 0) return -1;
    // Positions past the end of Body are never compared: such starts cannot match.
    const int end = std::min(SearchStarts, BodySize - length + 1);
    const int first = std::max(start, 0);
    if (first >= end) return -1;
    // The places where the text's first and last letters both stand are found sixteen at a
    // time, and only those are compared whole; the last few, whose loads would run past Body,
    // one at a time.
    const BothCases head(text.front()), tail(text.back());
    int p = first;
    for (; p < end && p + length - 1 + LaneCount <= BodySize; p += LaneCount) {
        const Lanes hits = head.In(LoadLanes(body + p)) & tail.In(LoadLanes(body + p + length - 1));
        if (!AnyLane(hits)) continue;
        for (int lane = 0; lane < LaneCount && p + lane < end; ++lane)
            if (hits[lane] != 0 && TextAt(body + p + lane, text)) return p + lane;
    }
    for (; p < end; ++p)
        if (TextAt(body + p, text)) return p;
    return -1;
}

void Journal() {
    OpenJournal();
    for (;;) {
        WaitEvent();
        if (HandleJournalEvent() == Next::Leave) break;
    }
    ConsumeEvent();
}
