#include "phonebook/PhoneList.h"
#include "phonebook/PhoneListInternal.h"

#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneForm.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/RecordFile.h"
#include "textentry/InputField.h"
#include "ui/ButtonRow.h"
#include "ui/Questions.h"

#include <algorithm>

namespace {

constexpr int FirstListRow = 3;
constexpr int EndListRow = 23; // one past the last row of a page
constexpr int PageLines = 20;
constexpr uint8_t FindKeyLimit = 40; // the find key takes 39 characters
constexpr int StepPauseMs = 100;     // after a step of the highlight by a click on an arrow

enum ListButton { EnterButton, UpArrow, DownArrow };

// The list's top bar: Enter and the two arrows, as drawn and as clicked.
constexpr ButtonRow ListButtons[] = {
    {"Enter", 0, RaisedButton, {500, 7, 550, 20}, {500, 550, NoLowBound, 20}, AnyButton},
    {"", 0, UpArrowButton, {570, 1}, {570, 590, NoLowBound, 30}, AnyButton},
    {"", 0, DownArrowButton, {600, 1}, {600, 620, NoLowBound, 30}, AnyButton},
};

// Where one ListPhoneBook call stands; record numbers are wide enough for any file.
struct ListState {
    int Row;
    int Sel;
    int64_t Next;
    int64_t PageBase;
};

void DrawListScreen() {
    FillBox(0, 0, 650, 349, Black, LightGrey, SolidFill);
    FillBox(0, 4, 650, 25, White, Blue, SolidFill);
    FillBox(0, 325, 650, 347, White, Blue, SolidFill);
    DrawButtonRows(ListButtons);
    DrawTextIn(506, 11, Red, "Enter"); // the whole word is the key
    SetPen(Black);
    DrawRectangle(0, 4, 638, 25);
    DrawRectangle(0, 325, 638, 347);
    DrawTextIn(12, 12, LightGrey, " #      NAME                       NUMBER");
    DrawTextIn(60, 333, LightGrey, "PRESS L FOR MORE      ESC TO EXIT      ENTER TO VIEW RECORD");
    SetPen(Black);
    DrawLine(40, 30, 40, 320);
    DrawRectangle(5, 30, 630, 320);
    SetHighlight(44, 37, 581, Red, LightGrey, 14, 0);
}

// Stops at the end of the file even when nothing is left to list, so an empty or
// unreadable book cannot keep the loop going.
void ListPage(ListState& list) {
    do {
        ReadPhoneRecord(list.Next);
        if (IoStatus() == 0) {
            int y = 14 * list.Row;
            DrawTextIn(16, y, Black, std::to_string(list.Next + 1));
            DrawText(64, y, TextOf(PhoneBuffer.Name));
            DrawText(296, y, TextOf(PhoneBuffer.Phone));
            ++list.Row;
        }
        ++list.Next;
    } while (list.Next < PhoneCount && list.Row != EndListRow);
    list.Row = FirstListRow;
}

void CloseList() {
    ClosePhoneFileIfOpen();
    FillBox(0, 0, 650, 350, Black, Black, SolidFill);
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
    ConsumeEvent();
}

bool UpArrowEvent() {
    return ExtendedKey(ScanUp) || Clicked(ListButtons[UpArrow]);
}

bool DownArrowEvent() {
    return ExtendedKey(ScanDown) || Clicked(ListButtons[DownArrow]);
}

void MoveSelection(ListState& list, int step) {
    list.Sel += step;
    if (step > 0)
        HighlightDown();
    else
        HighlightUp();
    if (MouseButton != 0) DelayMs(StepPauseMs);
}

Next PickLine(const ListState& list) {
    MouseButton = 0;
    if (list.PageBase + list.Sel < PhoneCount) CurrentRecord = list.PageBase + list.Sel;
    return Next::Leave;
}

Next NextPage(ListState& list) {
    MouseButton = 0;
    list.Sel = 0;
    list.PageBase += PageLines;
    DrawListScreen();
    if (list.Next >= PhoneCount) return Next::Leave;
    ListPage(list);
    return Next::Stay;
}

// The first test of the list's table that fits the event decides; none of the later ones run.
Next HandleListEvent(ListState& list) {
    if (KeyChar == KeyEsc) return Next::Leave;
    if (UpArrowEvent() && list.Sel == 0) return Next::Stay;
    if (DownArrowEvent() && list.Sel == PageLines - 1) return Next::Stay;
    if (DownArrowEvent()) {
        MoveSelection(list, 1);
        return Next::Stay;
    }
    if (UpArrowEvent()) {
        MoveSelection(list, -1);
        return Next::Stay;
    }
    if (KeyChar == KeyEnter || Clicked(ListButtons[EnterButton])) return PickLine(list);
    if (LetterKey('l')) return NextPage(list);
    return Next::Stay;
}

void AskFindKey() {
    DrawQuestionBox();
    FillBox(150, 113, 500, 128, Black, LightGrey, SolidFill);
    DrawRectangle(150, 113, 500, 128);
    DrawTextIn(96, 118, Black, "  FIND : ");
    SetPen(LightGrey);
    InputField(21, 9, FindKeyLimit, "");
}

void DrawMatchLine(int64_t k, int64_t n) {
    DrawTextIn(16, 340, Black, "                      PRESS KEY FOR NEXT RECORD FOUND ");
    FillBox(450, 335, 650, 350, Black, LightGrey, SolidFill);
    DrawText(20, 340, "RECORD COUNT");
    FillBox(120, 335, 160, 350, Black, LightGrey, SolidFill);
    DrawText(120, 340, std::to_string(CurrentRecord + 1));
    DrawText(495, 340, std::to_string(k));
    DrawText(520, 340, "OF");
    DrawText(550, 340, std::to_string(n));
}

char Capital(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the first length characters at name begin with key, letters a-z as capitals.
bool CharsBeginWith(const char* name, std::size_t length, const std::string& key) {
    if (length < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (Capital(name[i]) != Capital(key[i])) return false;
    return true;
}

// Reads the book from record from on, in one open, and calls take(n) for each entry whose
// name begins with key, until take answers false, the book ends or an entry cannot be read.
// Names are compared where they were read; no entry is copied.
template <class Take> void ScanMatches(const std::string& key, int64_t from, Take take) {
    IoStatus(); // as every open of the book, no earlier error is left pending
    RecordScanOf<PhoneRecord> book(PhoneFileName);
    for (int64_t n = from;; ++n) {
        const PhoneRecord* entry = book.Read(n);
        if (entry == nullptr) break;
        const std::size_t length =
            std::min<std::size_t>(entry->Name.Length, sizeof entry->Name.Chars);
        if (CharsBeginWith(entry->Name.Chars, length, key) && !take(n)) break;
    }
}

// The first match from record from on; -1 when there is none.
int64_t NextMatch(const std::string& key, int64_t from) {
    int64_t found = -1;
    ScanMatches(key, from, [&found](int64_t n) {
        found = n;
        return false;
    });
    return found;
}

// The matches of the whole book, counted in one pass that keeps the first of them in first.
int64_t CountMatches(const std::string& key, int64_t& first) {
    int64_t count = 0;
    first = -1;
    ScanMatches(key, 0, [&count, &first](int64_t n) {
        if (count++ == 0) first = n;
        return true;
    });
    return count;
}

// Every match in turn; a key steps on, ESC stops, the last one is left showing. The pass
// that counts the matches finds the first; each later one is found from the one before, so
// memory never grows with the book.
void ShowMatches(const std::string& key) {
    int64_t at = -1;
    const int64_t n = CountMatches(key, at);
    for (int64_t k = 1; k <= n; ++k) {
        if (k > 1) at = NextMatch(key, at + 1);
        if (at < 0) break;
        CurrentRecord = at;
        ShowingMatches = true;
        ShowPhoneRecord(0);
        DrawMatchLine(k, n);
        if (k == n) break;
        GetKey();
        if (KeyChar == KeyEsc) break;
    }
}

} // namespace

void ListPhoneBook() {
    ListState list{FirstListRow, 0, 0, 0};
    DrawListScreen();
    OpenPhoneFile(PhoneFileName);
    ListPage(list);
    do WaitEvent();
    while (HandleListEvent(list) == Next::Stay);
    CloseList();
}

void FindEntries() {
    AskFindKey();
    const std::string key = InputText;
    FillBox(0, 335, 650, 350, Black, LightGrey, SolidFill);
    ShowMatches(key);
    ConsumeEvent();
    DrawPhoneBookScreen();
    ShowingMatches = false;
    ShowPhoneRecord(0);
}

bool NameBeginsWith(const std::string& name, const std::string& key) {
    return CharsBeginWith(name.data(), name.size(), key);
}
