#include "notes/NotePad.h"

#include "calendar/Dates.h"
#include "pc/Graphics.h"
#include "pc/Version.h"
#include "ui/Help.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"

#include <cstring>

namespace {

constexpr const char* NoteFileName = "Hnote.dat";
constexpr int PageLines = 18;
constexpr int LineLength = 54;

void DrawNoteWindow() {
    FillBox(60, 50, 580, 60, Black, Green, SolidFill);
    FillBox(60, 60, 580, 300, Config.WindowForeground, Config.WindowBackground, SolidFill);
    FillBox(65, 302, 590, 312, Black, Black, SolidFill);
    FillBox(581, 65, 595, 312, Black, Black, SolidFill);
    SetPen(Black);
    DrawRectangle(59, 49, 581, 61);
    DrawRectangle(63, 63, 577, 297);
}

void DrawNotePadTitles() {
    SetPen(Black);
    DrawDateLine(500, 2);
    DrawText(5, 2, "ESC");
    DrawText(250, 2, "   NOTE");
    DrawText(78, 340, VersionBanner);
}

void DrawNotePadMenu() {
    FillBox(0, 14, 720, 34, Black, Config.MenuBarColour, SolidFill);
    DrawButton(80, 17, 140, 30, Black, LightGrey, "Update");
    DrawButton(160, 17, 220, 30, Black, LightGrey, "Delete");
    DrawButton(10, 17, 60, 30, Black, LightGrey, "Help");
    SetPen(Black);
}

void DrawNotePadScreen() {
    DrawScreenBars();
    DrawNoteWindow();
    DrawNotePadTitles();
    DrawNotePadMenu();
    ShowNoteText();
}

void WriteNotePage() {
    OpenNoteFile(NoteFileName);
    WriteNoteRecord(0);
    CloseNoteFile();
}

void UpdateNotePage() {
    EditText(8, 6, 55, 17);
    WriteNotePage();
    MouseButton = 0;
}

void AskDeleteNotePage() {
    DrawQuestionBox();
    DrawText(96, 120, "  DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ? ");
    GetKey();
    if (LetterKey('y')) {
        std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
        WriteNotePage();
    }
    DrawNotePadScreen();
}

void ShowNotePadHelp() {
    ShowHelp(5);
    WaitEvent();
    MouseButton = 0;
    KeyChar = 0;
    DrawNotePadScreen();
}

} // namespace

void ShowNoteText() {
    // An unreadable page is shown empty, so the buffer is emptied too: the editor and
    // Update must not carry another file's text into the note pad unseen.
    if (OpenNoteFile(NoteFileName) != 0) {
        ClearNoteBuffer();
        return;
    }
    ReadNoteRecord(0);
    CloseNoteFile();
    if (IoStatus() != 0) {
        ClearNoteBuffer();
        return;
    }
    SetPen(Config.WindowForeground);
    ShowBodyText(72, 72, LineLength, PageLines);
}

void NotePad() {
    DrawNotePadScreen();
    for (;;) {
        WaitEvent();
        if (LetterKey('u') || LeftClickIn(80, 140, 15, 35)) UpdateNotePage();
        if (LetterKey('d') || LeftClickIn(160, 220, 15, 35)) AskDeleteNotePage();
        if (LetterKey('h') || LeftClickIn(11, 50, 15, 35)) ShowNotePadHelp();
        if (KeyChar == KeyEsc || LeftClickIn(0, 50, NoLowBound, 15)) {
            KeyChar = 0;
            MouseButton = 0;
            return;
        }
    }
}
