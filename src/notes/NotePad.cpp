#include "notes/NotePad.h"

#include "calendar/Dates.h"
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

#include <cstring>

namespace {

constexpr const char* NoteFileName = "Hnote.dat";
constexpr int PageLines = 18;
constexpr int LineLength = 54;
constexpr uint8_t NotePadHelpPage = 5;

enum NotePadButton { UpdateButton, DeleteButton, HelpButton, EscField };

// The menu bar's buttons, in the order they are drawn.
constexpr ButtonRow NotePadButtons[] = {
    {"Update", 'u', RaisedButton, {80, 17, 140, 30}, {80, 140, 15, 35}, LeftButton},
    {"Delete", 'd', RaisedButton, {160, 17, 220, 30}, {160, 220, 15, 35}, LeftButton},
    {"Help", 'h', RaisedButton, {10, 17, 60, 30}, {11, 50, 15, 35}, LeftButton},
    {"", 0, ClickField, {}, {0, 50, NoLowBound, 15}, LeftButton},
};

void DrawNotePadScreen() {
    DrawScreenBars();
    DrawPageWindow(Green);
    SetPen(Black);
    DrawDateLine(500, 2);
    DrawScreenTitle(250, "   NOTE", Black);
    DrawBanner(Black);
    DrawMenuStrip();
    DrawButtonRows(NotePadButtons);
    SetPen(Black);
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

void DeleteNotePage() {
    if (AskDeleteRecord()) {
        std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
        WriteNotePage();
    }
    DrawNotePadScreen();
}

void ShowNotePadHelp() {
    ShowHelpUntilEvent(NotePadHelpPage);
    DrawNotePadScreen();
}

Next HandleNotePadEvent() {
    if (Pressed(NotePadButtons[UpdateButton])) UpdateNotePage();
    if (Pressed(NotePadButtons[DeleteButton])) DeleteNotePage();
    if (Pressed(NotePadButtons[HelpButton])) ShowNotePadHelp();
    if (KeyChar != KeyEsc && !Clicked(NotePadButtons[EscField])) return Next::Stay;
    ConsumeEvent();
    return Next::Leave;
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
        if (HandleNotePadEvent() == Next::Leave) return;
    }
}
