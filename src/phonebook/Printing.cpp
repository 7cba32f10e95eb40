#include "phonebook/Printing.h"
#include "phonebook/PrintingInternal.h"

#include "pc/ExitChain.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneForm.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"
#include "ui/ButtonRow.h"
#include "ui/Questions.h"

#include <string>
#include <string_view>

PrinterChannel PrinterOut;
uint8_t PrinterStatus = 0;

namespace {

constexpr int RuleWidth = 71;       // the dashes above each entry
constexpr int PrintedNoteLines = 5; // the sixth note line is not printed

enum PrintMenuItem { ExitItem = 1, PrintRecordItem, PrintListItem };
uint16_t Selection = ExitItem; // the menu entry under the highlight

// The menu's entries as bands: a left click at any x inside one counts.
constexpr ButtonRow ItemBands[] = {
    {"", 0, ClickField, {}, Band(40, 51), LeftButton},
    {"", 0, ClickField, {}, Band(52, 63), LeftButton},
    {"", 0, ClickField, {}, Band(64, 75), LeftButton},
};

bool Chosen(PrintMenuItem item) {
    return (KeyChar == KeyEnter && Selection == item) || Clicked(ItemBands[item - ExitItem]);
}

void StopPrinter() {
    PrinterClose(PrinterOut);
}

void DrawPrintMenu() {
    FillBox(295, 40, 530, 115, Black, Black, SolidFill);
    FillBox(290, 34, 520, 110, Black, Config.MenuBarColour, SolidFill);
    SetPen(Black);
    DrawRectangle(291, 35, 519, 109);
    SetHighlight(300, 37, 210, Red, Config.MenuBarColour, 14, 0);
    DrawTextIn(304, 42, Black, " EXIT MENU");
    DrawTextIn(304, 56, Black, " PRINT CURRENT RECORD");
    DrawTextIn(304, 70, Black, " PRINT LIST");
    Selection = ExitItem;
}

// A write is skipped while an earlier error is pending, as every I/O operation is.
void WriteLine(std::string_view text, bool halting) {
    if (PendingIoError == 0) {
        std::string line(text);
        line += "\r\n";
        NoteIoError(PrinterWrite(PrinterOut, line));
    }
    if (halting) HaltOnIoError("PrintEntry");
}

// True when the printer is ready; otherwise shows the error box and waits for a key.
bool CheckPrinter() {
    PrinterStatus = PrinterReadStatus(PrinterOut);
    if (PrinterStatus == PrinterReady) return true;
    ShowErrorBox(225, " PRINTER ERROR - CHECK PRINTER. ");
    return false;
}

// halting: a write error stops the program; otherwise writes are skipped while an error
// is pending.
void PrintEntry(bool halting) {
    const PhoneRecord& entry = PhoneBuffer;
    WriteLine(std::string(RuleWidth, '-'), halting);
    WriteLine(TextOf(entry.Name), halting);
    WriteLine(TextOf(entry.Phone), halting);
    WriteLine(TextOf(entry.Street), halting);
    WriteLine(TextOf(entry.City) + " " + TextOf(entry.State) + " " + TextOf(entry.Zip), halting);
    for (int line = 0; line < PrintedNoteLines; ++line)
        WriteLine(TextOf(entry.NoteLines[line]), halting);
}

void PrintCurrentRecord() {
    PrinterBeginJob(PrinterOut);
    PrintEntry(true);
    PrinterEndJob(PrinterOut);
}

// Whatever the check finds, the list goes out once the user has pressed the key.
void PrintList() {
    CheckPrinter();
    PrinterBeginJob(PrinterOut);
    // One open for the whole list, read in order.
    OpenPhoneFile(PhoneFileName);
    for (int64_t n = 0; n < PhoneCount; ++n) {
        ReadPhoneRecord(n);
        PrintEntry(false);
    }
    ClosePhoneFile();
    PrinterEndJob(PrinterOut);
    ShowPhoneRecord(0);
}

void LeavePrintMenu() {
    SetCursorShape();
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
    ConsumeEvent();
}

Next HandlePrintMenuEvent() {
    if ((ExtendedKey(ScanUp) && Selection == ExitItem) ||
        (ExtendedKey(ScanDown) && Selection == PrintListItem))
        return Next::Stay;
    if (ExtendedKey(ScanDown)) {
        HighlightDown();
        ++Selection;
    }
    if (ExtendedKey(ScanUp)) {
        HighlightUp();
        --Selection;
    }
    if (Chosen(ExitItem)) return Next::Leave;
    if (Chosen(PrintRecordItem)) {
        if (!CheckPrinter()) return Next::Leave;
        PrintCurrentRecord();
    }
    if (Chosen(PrintListItem)) PrintList();
    return KeyChar == KeyEsc || LetterKey('p') ? Next::Leave : Next::Stay;
}

} // namespace

void StartPrinter() {
    PrinterOpen(PrinterOut);
    RegisterExitStep(StopPrinter);
}

void PrintMenu() {
    DrawPrintMenu();
    do WaitEvent();
    while (HandlePrintMenuEvent() == Next::Stay);
    LeavePrintMenu();
}
