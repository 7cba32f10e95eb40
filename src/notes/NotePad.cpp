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

// What the page's last read found: a page that could not be read whole is never written.
RecordState PageState = RecordState::Missing;

// Reads the page into NoteBuffer: what arrived of it, or an empty record.
RecordState ReadNotePage() {
    if (OpenNoteFile(NoteFileName) != 0) {
        ClearNoteBuffer();
        return RecordState::Unreadable;
    }
    const RecordState state = ReadNoteRecordForUpdate(0);
    CloseNoteFile();
    IoStatus();
    return state;
}

// The page is read again before it is written, so a read that fails now stops the change too.
bool PageCanBeWritten() {
    if (PageState != RecordState::Unreadable && ReadNotePage() != RecordState::Unreadable)
        return true;
    ShowUnreadableRecordBox();
    DrawNotePadScreen();
    return false;
}

void WriteNotePage() {
    OpenNoteFile(NoteFileName);
    WriteNoteRecord(0);
    CloseNoteFile();
}

void UpdateNotePage() {
    if (PageCanBeWritten()) {
        EditText(8, 6, 55, 17);
        WriteNotePage();
    }
    MouseButton = 0;
}

void DeleteNotePage() {
    if (AskDeleteRecord() && PageCanBeWritten()) {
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
    // A page that could not be read whole shows as far as it was read; the buffer holds only
    // that, so nothing another screen left there reaches the editor.
    PageState = ReadNotePage();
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
