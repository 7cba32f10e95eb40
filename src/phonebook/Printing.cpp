#include "phonebook/Printing.h"

#include "phonebook/PhoneForm.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

#include <string>
#include <string_view>

PrinterChannel PrinterOut;
uint8_t PrinterStatus = 0;

namespace {

uint16_t Selection = 1; // the menu entry under the highlight, 1-3

void StopPrinter() {
    PrinterClose(PrinterOut);
}

// The mouse tests look at y only: a left click at any x inside a band counts.
bool LeftClickInBand(int y1, int y2) {
    return LeftClickIn(NoLowBound, NoHighBound, y1, y2);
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
    Selection = 1;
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

void PrintCurrentRecord() {
    PrinterBeginJob(PrinterOut);
    PrintEntry(true);
    PrinterEndJob(PrinterOut);
}

// Whatever the check finds, the list goes out once the user has pressed the key.
void PrintList() {
    CheckPrinter();
    PrinterBeginJob(PrinterOut);
    for (int32_t n = 0; n < PhoneCount; ++n) {
        OpenPhoneFile(PhoneFileName);
        ReadPhoneRecord(n);
        ClosePhoneFile();
        PrintEntry(false);
    }
    PrinterEndJob(PrinterOut);
    ShowPhoneRecord(0);
}

void LeavePrintMenu() {
    SetCursorShape();
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
    KeyChar = 0;
    MouseButton = 0;
}

} // namespace

void StartPrinter() {
    PrinterOpen(PrinterOut);
    RegisterExitStep(StopPrinter);
}

void PrintMenu() {
    DrawPrintMenu();
    for (;;) {
        WaitEvent();
        if ((ExtendedKey(ScanUp) && Selection == 1) || (ExtendedKey(ScanDown) && Selection == 3))
            continue;
        if (ExtendedKey(ScanDown)) {
            HighlightDown();
            ++Selection;
        }
        if (ExtendedKey(ScanUp)) {
            HighlightUp();
            --Selection;
        }
        if ((KeyChar == KeyEnter && Selection == 1) || LeftClickInBand(40, 51)) break;
        if ((KeyChar == KeyEnter && Selection == 2) || LeftClickInBand(52, 63)) {
            if (!CheckPrinter()) break;
            PrintCurrentRecord();
        }
        if ((KeyChar == KeyEnter && Selection == 3) || LeftClickInBand(64, 75)) PrintList();
        if (KeyChar == KeyEsc || LetterKey('p')) break;
    }
    LeavePrintMenu();
}

bool CheckPrinter() {
    PrinterStatus = PrinterReadStatus(PrinterOut);
    if (PrinterStatus == PrinterReady) return true;
    FillBox(132, 117, 588, 171, Black, Red, SolidFill);
    FillBox(135, 120, 585, 168, White, Blue, SolidFill);
    DrawTextIn(225, 144, White, " PRINTER ERROR - CHECK PRINTER. ");
    GetKey();
    return false;
}

void PrintEntry(bool halting) {
    const PhoneRecord& entry = PhoneBuffer;
    WriteLine(std::string(71, '-'), halting);
    WriteLine(TextOf(entry.Name), halting);
    WriteLine(TextOf(entry.Phone), halting);
    WriteLine(TextOf(entry.Street), halting);
    WriteLine(TextOf(entry.City) + " " + TextOf(entry.State) + " " + TextOf(entry.Zip), halting);
    for (int line = 0; line < 5; ++line) WriteLine(TextOf(entry.NoteLines[line]), halting);
}
