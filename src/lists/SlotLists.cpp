/*
 * Runs three interactive lists of fifteen fixed slots, each kept in its own note file, with one
 * set of functions steered by a constant SlotListKind. RunSlotList draws the screen, then hands
 * events to HandleListEvent until one asks to leave. Opening, updating, moving and deleting go
 * through the shared NoteBuffer, which holds whatever record was read last, so a slot must be read
 * or filled in again before it is written. The selected slot lives behind the kind's Index and has
 * to stay in step with the highlight on screen, which each full redraw puts back on the first row.
 */
#include "lists/SlotLists.h"

#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/Numbers.h"
#include "storage/Settings.h"
#include "textentry/Editor.h"
#include "textentry/InputField.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"
#include "ui/Help.h"
#include "ui/Questions.h"

#include <cstring>
#include <string>
#include <string_view>

// Zero-based and, unlike the other two indexes, visible outside this file: ShowReminderRecord
// shows whichever slot it names.
uint16_t ReminderIndex = 0;

namespace {

// Rows are 16 pixels apart from y = 70, so the last title stands at 70 + 16 * 14 = 294, inside the
// window that ends at 315. A larger count needs a new layout.
constexpr int SlotCount = 15;
constexpr int ViewLines = 18;
constexpr int ViewColumns = 54;
// Input field limits, one more than the characters they take.
constexpr uint8_t DatePartLimit = 3;
// Leaves room for 35 characters, as the date parts' limit of 3 leaves room for two digits.
constexpr uint8_t DescriptionLimit = 36;
constexpr int StepPauseMs = 100; // between steps of the highlight while a mouse is in use

constexpr std::string_view DateHeader =
    "  DATE                                               UPDATE ?";
constexpr std::string_view SubjectHeader =
    "SUBJECT                                           UPDATE ?";
// Counts the padding, 61 characters here and 58 below, so a space lost while editing a header
// stops the build.
static_assert(DateHeader.size() == 2 + 4 + 47 + 8, "two spaces, DATE, 47 spaces, UPDATE ?");
static_assert(SubjectHeader.size() == 7 + 43 + 8, "SUBJECT, 43 spaces, UPDATE ?");

uint16_t TodoIndex = 0;
uint16_t FactsIndex = 0;

// Where the three lists differ; everything else is one design.
struct SlotListKind {
    const char* FileName;
    const char* Caption;
    int HeaderColour; // list header strip and record view title bar
    // Given to SetHighlight as both of its colours when the empty rows are painted.
    int RowColour;
    std::string_view ViewHeader;
    int ViewHeaderColour;
    // Right edge of the grey fill behind the title. The outline around it runs to 480 in every
    // list, so a value of 450 leaves the header colour showing in the last stretch.
    int TitleFieldRight;
    int ShadowBottom;
    // Written over the title of a deleted slot; the slot itself stays in the file.
    const char* DeletedTitle;
    uint8_t HelpPage;
    bool DateTitle;       // the Title is built from MONTH, DAY and DESCRIPTION
    ButtonRow OpenArea;   // a click below the window's title opens the selected slot
    bool KeepMoveAnswer;  // the Move answer stays in KeyChar for the later tests
    bool MoveBeforeSteps; // Move and Delete run before the arrows and Open
    // Zero-based selection, 0 to SlotCount - 1. The kinds are const, so the changing number is
    // kept outside them and reached through this pointer.
    uint16_t* Index;
};

// These values are subscripts into ListButtons, so both must keep the same order.
enum ListButton {
    HelpButton,
    UpdateButton,
    DeleteButton,
    MoveButton,
    DownArrow,
    UpArrow,
    EscField
};

// The menu bar's buttons and arrows, in the order they are drawn; the same for the three lists.
constexpr ButtonRow ListButtons[] = {
    {"Help", 'h', RaisedButton, {10, 17, 60, 30}, {11, 50, 15, 35}, LeftButton},
    {"Update", 'u', RaisedButton, {80, 17, 140, 30}, {80, 140, 15, 35}, LeftButton},
    {"Delete", 'd', RaisedButton, {160, 17, 226, 30}, {160, 225, 15, 35}, LeftButton},
    {"Move", 'm', RaisedButton, {246, 17, 296, 30}, {245, 295, 15, 35}, LeftButton},
    {"", 0, DownArrowButton, {420, 11}, {418, 440, 15, 35}, AnyButton},
    {"", 0, UpArrowButton, {450, 11}, {450, 470, 15, 35}, AnyButton},
    {"", 0, ClickField, {}, {0, 50, NoLowBound, 15}, LeftButton},
};

constexpr ButtonRow OpenByLeftClick = {"", 0, ClickField, {}, Band(65, NoHighBound), LeftButton};
// A button other than the left one opens the slot already highlighted, since OpenSlot moves the
// selection only for a left click.
constexpr ButtonRow OpenByAnyClick = {"", 0, ClickField, {}, Band(65, NoHighBound), AnyButton};

constexpr const char* ThirtySpaces = "                              ";
static_assert(std::string_view(ThirtySpaces).size() == 30);

// Designated initialisers must follow the order in which SlotListKind declares its fields.
const SlotListKind ReminderKind = {.FileName = "HREMIND.DAT",
                                   .Caption = "    REMINDER",
                                   .HeaderColour = Red,
                                   .RowColour = Red,
                                   .ViewHeader = DateHeader,
                                   .ViewHeaderColour = LightGrey,
                                   .TitleFieldRight = 480,
                                   .ShadowBottom = 312,
                                   .DeletedTitle = ThirtySpaces,
                                   .HelpPage = 8,
                                   .DateTitle = true,
                                   .OpenArea = OpenByLeftClick,
                                   .KeepMoveAnswer = true,
                                   .MoveBeforeSteps = true,
                                   .Index = &ReminderIndex};
const SlotListKind TodoKind = {.FileName = "HTODO.DAT",
                               .Caption = "    TODO LIST",
                               .HeaderColour = Blue,
                               .RowColour = Blue,
                               .ViewHeader = SubjectHeader,
                               .ViewHeaderColour = LightGrey,
                               .TitleFieldRight = 450,
                               .ShadowBottom = 310,
                               .DeletedTitle = "",
                               .HelpPage = 7,
                               .DateTitle = false,
                               .OpenArea = OpenByAnyClick,
                               .KeepMoveAnswer = false,
                               .MoveBeforeSteps = false,
                               .Index = &TodoIndex};
const SlotListKind FactsKind = {.FileName = "HFACTS.DAT",
                                .Caption = "VITAL STATISTICS",
                                .HeaderColour = Green,
                                .RowColour = Blue,
                                .ViewHeader = SubjectHeader,
                                .ViewHeaderColour = Black,
                                .TitleFieldRight = 450,
                                .ShadowBottom = 310,
                                .DeletedTitle = "",
                                .HelpPage = 2,
                                .DateTitle = false,
                                .OpenArea = OpenByAnyClick,
                                .KeepMoveAnswer = false,
                                .MoveBeforeSteps = false,
                                .Index = &FactsIndex};

// Pads to two places so the numbers line up on the right: index 0 gives " 1", index 9 gives "10".
std::string SlotNumber(int index) {
    std::string text = std::to_string(index + 1);
    return text.size() == 1 ? " " + text : text;
}

// List screen

void DrawListBars(const SlotListKind& list) {
    DrawTitleBar();
    DrawTitleRules();
    DrawScreenTitle(250, list.Caption, Config.WindowForeground);
    DrawMenuStrip();
    DrawButtonRows(ListButtons);
    // After the arrows: a refused desktop pattern takes the fill style they left set.
    FillDesktop(0, 38, 720, 332);
    DrawBottomBar();
    DrawBottomRules();
    DrawBanner(Config.WindowForeground);
}

// The black box goes first and is partly covered by the header strip and the window, which leaves
// its edge as a shadow.
void DrawListWindow(const SlotListKind& list) {
    FillBox(70, 70, 595, 325, Black, Black, SolidFill);
    FillBox(60, 45, 580, 60, Black, list.HeaderColour, SolidFill);
    FillBox(60, 60, 580, 315, Black, Config.WindowBackground, SolidFill);
    SetPen(Config.WindowForeground);
    DrawLine(65, 62, 65, 310);
    DrawLine(575, 62, 575, 310);
    DrawLine(65, 62, 575, 62);
    DrawLine(65, 310, 575, 310);
    DrawLine(95, 62, 95, 310);
    for (int n = 0; n < SlotCount; ++n)
        DrawTextIn(70, 70 + 16 * n, Config.WindowForeground, SlotNumber(n));
    // Paints the row strips by walking the highlight down: one placement and 14 steps make 15
    // rows. That leaves the highlight at the bottom, so DrawListScreen has to place it anew.
    SetHighlight(98, 65, 474, list.RowColour, list.RowColour, 16, 0);
    for (int n = 1; n < SlotCount; ++n) HighlightDown();
}

// A slot cut short shows what there is of its title, never the one before it.
void DrawSlotTitles(const SlotListKind& list) {
    OpenNoteFile(list.FileName);
    for (int n = 0; n < SlotCount; ++n) {
        // A missing record leaves its row blank, and the loop goes on to the next slot.
        if (ReadNoteRecordForUpdate(n) != RecordState::Missing)
            DrawTextIn(105, 70 + 16 * n, Black, TextOf(NoteBuffer.Title));
    }
    CloseNoteFile();
    IoStatus();
}

// The highlight is set last because painting the rows uses it too. It lands on the first row, so
// callers set the index to 0 before they call this. Afterwards NoteBuffer no longer holds the
// record the user was working on.
void DrawListScreen(const SlotListKind& list) {
    DrawListBars(list);
    DrawListWindow(list);
    DrawSlotTitles(list);
    SetHighlight(99, 66, 472, Black, Config.WindowBackground, 14, 1);
}

// Record view

void DrawRecordFrame(const SlotListKind& list) {
    FillBox(50, 44, 580, 65, Black, list.HeaderColour, SolidFill);
    FillBox(50, 66, 580, 300, Black, Config.WindowBackground, SolidFill);
    FillDesktop(50, 300, 600, 325);
    FillBox(65, 302, 590, 312, Black, Black, SolidFill);
    // The strip along the right side; only its lower end differs between the lists, while the
    // strip below always ends at 312.
    FillBox(582, 70, 595, list.ShadowBottom, Black, Black, SolidFill);
    FillBox(139, 50, list.TitleFieldRight, 62, Black, LightGrey, SolidFill);
    SetPen(Black);
    DrawRectangle(53, 68, 577, 297);
    DrawRectangle(139, 49, 480, 62);
    DrawRectangle(50, 44, 580, 66);
    DrawRectangle(50, 44, 580, 300);
    DrawTextIn(75, 53, list.ViewHeaderColour, list.ViewHeader);
    SetPen(Black);
}

// Title and the 18 lines of 54 characters, in the pen colour.
void DrawRecordText() {
    DrawText(152, 52, TextOf(NoteBuffer.Title));
    ShowBodyText(72, 72, ViewColumns, ViewLines);
}

// Reads the selected slot into NoteBuffer: what arrived of it, or an empty record.
RecordState ReadSlot(const SlotListKind& list) {
    // On a failed open the buffer is emptied, so the record read before is not shown as if it
    // belonged to this slot.
    if (OpenNoteFile(list.FileName) != 0) {
        ClearNoteBuffer();
        return RecordState::Unreadable;
    }
    const RecordState state = ReadNoteRecordForUpdate(*list.Index);
    CloseNoteFile();
    IoStatus();
    return state;
}

// Draws text only, so the frame must already be there. The state is returned because the text
// drawn does not tell an empty slot from an unreadable one, and UpdateSlot must know.
RecordState ShowRecord(const SlotListKind& list) {
    const RecordState state = ReadSlot(list);
    SetPen(Config.WindowForeground);
    DrawRecordText();
    return state;
}

// Stores NoteBuffer in the selected slot. Callers fill the buffer first and reset the index only
// afterwards, or the record would land in slot 0.
void WriteSlot(const SlotListKind& list) {
    OpenNoteFile(list.FileName);
    WriteNoteRecord(*list.Index);
    CloseNoteFile();
    IoStatus();
}

// Update

std::string AskDatePart(uint8_t col, uint8_t row, uint8_t limit) {
    // The title is the field's starting text, which is why UpdateReminder empties it first. The
    // answer is returned as a copy because the next question reuses InputText.
    InputField(col, row, limit, TextOf(NoteBuffer.Title));
    return InputText;
}

void UpdateReminder(const SlotListKind& list) {
    FillBox(88, 88, 552, 157, Black, Black, SolidFill);
    FillBox(90, 90, 550, 155, Black, Blue, SolidFill);
    FillBox(92, 92, 549, 153, Black, Config.WindowBackground, SolidFill);
    DrawTextIn(105, 104, Black, "MONTH");
    DrawTextIn(105, 118, Black, "DAY");
    DrawTextIn(105, 130, Black, "DESCRIPTION");
    SetText(NoteBuffer.Title, "");
    const std::string month = AskDatePart(19, 8, DatePartLimit);
    const std::string day = AskDatePart(19, 9, DatePartLimit);
    const std::string description = AskDatePart(26, 10, DescriptionLimit);
    // Answers of 3, 15 and Dentist become "3/15 - Dentist". The parts are joined as typed, with no
    // check that they form a date.
    SetText(NoteBuffer.Title, month + "/" + day + " - " + description);
    // The question box covered part of the record, so frame and text are drawn again before the
    // body is edited.
    DrawRecordFrame(list);
    SetPen(Black);
    DrawRecordText();
}

// Offers the present title for editing, where a reminder's title is asked for from scratch.
void UpdateSubject() {
    InputField(19, 4, DescriptionLimit, TextOf(NoteBuffer.Title));
    SetText(NoteBuffer.Title, InputText);
}

// The slot is read again for the change; one that cannot be read whole is not written over.
void UpdateSlot(const SlotListKind& list) {
    // Only Unreadable stops the update. A missing slot goes on to the editor, and writing it is
    // how a new entry comes about.
    if (ShowRecord(list) == RecordState::Unreadable) {
        ShowUnreadableRecordBox();
        return;
    }
    if (list.DateTitle)
        UpdateReminder(list);
    else
        UpdateSubject();
    // The body is edited in NoteBuffer after the title is settled, so the single write below
    // stores both.
    EditText(8, 6, 55, 17);
    WriteSlot(list);
    ScanCode = 0;
    ConsumeEvent();
}

// Open

void SelectRowBand(const SlotListKind& list) {
    // Both bounds are exclusive: slot 0 takes y 67 to 79 and slot 1 takes 83 to 95. A click in the
    // gap from 80 to 82 changes nothing, so the slot selected before is opened.
    for (int n = 0; n < SlotCount; ++n)
        if (MouseY > 66 + 16 * n && MouseY < 80 + 16 * n) *list.Index = static_cast<uint16_t>(n);
}

// Shows the record and waits for one event. Update edits the slot; whatever else arrives just
// closes the view.
void OpenSlot(const SlotListKind& list) {
    if (MouseButton == LeftMouseButton) SelectRowBand(list);
    DrawTextIn(550, 2, Black, "# " + std::to_string(*list.Index + 1));
    DrawRecordFrame(list);
    ShowRecord(list);
    WaitEvent();
    if (Pressed(ListButtons[UpdateButton])) UpdateSlot(list);
    *list.Index = 0;
    DrawListScreen(list);
    // Without this, the ESC that closes the record would still be in KeyChar for the last test in
    // HandleListEvent and would leave the list as well.
    ConsumeEvent();
}

// Move and Delete

// Copies only a slot that was read whole, so a short file never spreads stale data.
void CopySlot(const SlotListKind& list, uint16_t target) {
    // The target is the number as the user sees it, so 5 writes record 4; it must not be 0. The
    // source slot is left as it was.
    OpenNoteFile(list.FileName);
    const RecordState state = ReadNoteRecordForUpdate(*list.Index);
    if (state == RecordState::Read) WriteNoteRecord(target - 1);
    CloseNoteFile();
    IoStatus();
    // A missing source is passed over silently. The box waits until the file is closed.
    if (state == RecordState::Unreadable) ShowUnreadableRecordBox();
}

void MoveSlot(const SlotListKind& list) {
    const auto target = static_cast<uint16_t>(WholeNumber(AskMoveTarget(*list.Index + 1)));
    // The question comes before the test for zero, so an answer of 0 is still put to the user and
    // then ignored.
    if (ConfirmOverwrite(target) && target != 0) {
        const int64_t count = NoteFileRecords(list.FileName);
        if (count < 0)
            ShowUnreadableRecordBox();
        else if (target < count)
            CopySlot(list, target);
    }
    if (!list.KeepMoveAnswer) ConsumeEvent();
    *list.Index = 0;
    DrawListScreen(list);
}

void DeleteSlot(const SlotListKind& list) {
    // Deleting overwrites the slot with a blank title and a zeroed body. Later slots keep their
    // numbers.
    if (AskDeleteRecord()) {
        SetText(NoteBuffer.Title, list.DeletedTitle);
        std::memset(NoteBuffer.Body, 0, sizeof NoteBuffer.Body);
        WriteSlot(list);
        ConsumeEvent();
    }
    *list.Index = 0;
    DrawListScreen(list);
}

// Help

void ShowListHelp(const SlotListKind& list) {
    ShowHelpUntilEvent(list.HelpPage);
    *list.Index = 0;
    DrawListScreen(list);
}

// Entry and passes

void StepDown(const SlotListKind& list) {
    // Does not check the range: HandleListEvent must have ruled out the last slot. Highlight and
    // index move together.
    if (MouseEnabled) DelayMs(StepPauseMs);
    HighlightDown();
    ++*list.Index;
}

void StepUp(const SlotListKind& list) {
    if (MouseEnabled) DelayMs(StepPauseMs);
    HighlightUp();
    // The index is unsigned, so a step up from 0 would wrap to 65535; the caller's test prevents
    // that.
    --*list.Index;
}

// Move is tested first, so with KeepMoveAnswer set the Delete test already sees the answer left in
// KeyChar.
void MoveOrDelete(const SlotListKind& list) {
    if (Pressed(ListButtons[MoveButton])) MoveSlot(list);
    if (Pressed(ListButtons[DeleteButton])) DeleteSlot(list);
}

// ESC, or a click on the title bar's "ESC".
bool LeaveKeyOrClick() {
    return KeyChar == KeyEsc || Clicked(ListButtons[EscField]);
}

// The tests of one event in the list's order; an arrow at the end of the list ends the
// pass at once.
Next HandleListEvent(const SlotListKind& list) {
    // Tested before anything else, and again at the end because the actions in between wait for
    // events of their own.
    if (LeaveKeyOrClick()) return Next::Leave;
    if (list.MoveBeforeSteps) MoveOrDelete(list);
    if (ScanCode == ScanDown || Clicked(ListButtons[DownArrow])) {
        // Returning here also skips the Open and Help tests, and Move and Delete in the lists that
        // run them late.
        if (*list.Index == SlotCount - 1) return Next::Stay;
        StepDown(list);
    }
    if (ScanCode == ScanUp || Clicked(ListButtons[UpArrow])) {
        if (*list.Index == 0) return Next::Stay;
        StepUp(list);
    }
    if (KeyChar == KeyEnter || Clicked(list.OpenArea)) OpenSlot(list);
    // For these lists an arrow or Open has already been dealt with, so Move and Delete act on the
    // index as those steps left it.
    if (!list.MoveBeforeSteps) MoveOrDelete(list);
    if (Pressed(ListButtons[HelpButton])) ShowListHelp(list);
    return LeaveKeyOrClick() ? Next::Leave : Next::Stay;
}

// Each entry starts on the first slot, whatever was selected last time.
void RunSlotList(const SlotListKind& list) {
    OpenNoteFile(list.FileName);
    CountNoteRecords();
    CloseNoteFile();
    IoStatus();
    *list.Index = 0;
    DrawListScreen(list);
    do WaitEvent();
    while (HandleListEvent(list) == Next::Stay);
    // Uses up the event that ended the list, so the caller does not act on the same ESC.
    ConsumeEvent();
}

} // namespace

void TodoList() {
    RunSlotList(TodoKind);
}

void ReminderList() {
    RunSlotList(ReminderKind);
}

void VitalStatistics() {
    RunSlotList(FactsKind);
}

// Lends the reminder frame to other screens; call it before ShowReminderRecord, which draws only
// the text.
void DrawReminderFrame() {
    DrawRecordFrame(ReminderKind);
}

// Reads the slot named by ReminderIndex, so set that first. The read state is dropped: a file that
// cannot be opened shows as an empty record.
void ShowReminderRecord() {
    ShowRecord(ReminderKind);
}
