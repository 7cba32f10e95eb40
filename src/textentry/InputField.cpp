// One line of text edited in place: typing always inserts, and the key that ends the entry
// is handed back so callers can step between fields and records.
#include "textentry/InputField.h"

#include "screen/Events.h"
#include "storage/Settings.h"
#include "textentry/EntryCells.h"

#include <array>
#include <cstdint>
#include <string_view>

std::string InputText;
uint8_t InputExitKey = 0;
uint8_t InputExitScan = 0;

namespace {

constexpr int TextCapacity = 255;
constexpr int RightmostMoveColumn = 74;

// Positions 1..Limit + 1 are touched by the shifts; with Limit up to 255 that reaches 256,
// one past the text's capacity, so the work buffer keeps a spare cell.
struct FieldState {
    std::array<uint8_t, TextCapacity + 3> Text;
    uint16_t Position;   // 1-based index of the character under the cursor
    uint8_t Column;      // screen column of the cursor
    uint8_t StartColumn; // the cursor never goes left of it
    uint8_t RightCount;  // characters right of the cursor
    uint8_t Row;
    int Limit;
};

// Field cells are 8 by 13 pixels.
void DrawFieldCursor(const FieldState& field, int colour) {
    DrawEntryCursor(field.Column * 8, field.Row * 13, colour);
}

void HideFieldCursor(const FieldState& field) {
    DrawFieldCursor(field, Config.WindowBackground);
}

void PaintFieldCell(int column, int row, uint8_t value) {
    PaintEntryCell(column * 8, row * 13, column * 8 + 7, value, true);
}

// Repaints the cells from the cursor to Position Limit.
void RepaintFromCursor(const FieldState& field) {
    int column = field.Column;
    for (int i = field.Position; i <= field.Limit; ++i, ++column)
        PaintFieldCell(column, field.Row, field.Text[i]);
}

int TextLength(const FieldState& field) {
    return field.Position - 1 + field.RightCount;
}

void RemoveAtPosition(FieldState& field) {
    for (int i = field.Position; i <= field.Limit; ++i) {
        field.Text[i] = field.Text[i + 1];
        field.Text[i + 1] = ' ';
    }
    RepaintFromCursor(field);
    DrawFieldCursor(field, Config.WindowForeground);
}

void StepLeft(FieldState& field) {
    --field.Column;
    --field.Position;
}

void DeleteCharacter(FieldState& field, bool backspace) {
    if (field.Column == field.StartColumn) return;
    if (backspace) {
        HideFieldCursor(field);
        StepLeft(field);
    } else {
        if (field.RightCount == 0) return;
        --field.RightCount;
    }
    RemoveAtPosition(field);
}

void EnterCharacter(FieldState& field, uint8_t value) {
    if (TextLength(field) >= field.Limit - 1) return;
    if (field.RightCount > 0) {
        for (int i = field.Limit; i >= field.Position; --i) {
            field.Text[i + 1] = field.Text[i];
            field.Text[i] = ' ';
        }
        RepaintFromCursor(field);
    }
    PaintFieldCell(field.Column, field.Row, ' ');
    HideFieldCursor(field);
    field.Text[field.Position] = value;
    PaintFieldCell(field.Column, field.Row, value);
    ++field.Column;
    ++field.Position;
    DrawFieldCursor(field, 0);
}

void MoveLeft(FieldState& field) {
    if (field.Column == field.StartColumn) return;
    HideFieldCursor(field);
    StepLeft(field);
    ++field.RightCount;
    DrawFieldCursor(field, 0);
}

void MoveRight(FieldState& field) {
    if (field.Column > RightmostMoveColumn) return;
    HideFieldCursor(field);
    if (field.RightCount == 0) {
        EnterCharacter(field, ' ');
        return;
    }
    ++field.Column;
    ++field.Position;
    --field.RightCount;
    DrawFieldCursor(field, 0);
}

// One key; Leave when it ends the entry.
Next HandleFieldKey(FieldState& field) {
    if (ScanCode == ScanIns) return Next::Stay;
    if (KeyChar == KeyEnter) {
        InputExitKey = KeyEnter;
    } else if (ScanCode == ScanDown) {
        InputExitScan = ScanDown;
    } else if (KeyChar == KeyEsc) {
        InputExitKey = KeyEsc;
    } else if (ScanCode == ScanUp) {
        InputExitScan = ScanUp;
    } else if (ScanCode == ScanPgDn) {
        InputExitScan = ScanPgDn;
    } else if (ScanCode == ScanPgUp) {
        InputExitScan = ScanPgUp;
    } else {
        if (KeyChar == KeyBackspace || ScanCode == ScanDel)
            DeleteCharacter(field, KeyChar == KeyBackspace);
        else if (ScanCode == ScanLeft)
            MoveLeft(field);
        else if (ScanCode == ScanRight)
            MoveRight(field);
        else
            EnterCharacter(field, KeyChar);
        return Next::Stay;
    }
    return Next::Leave;
}

void StartField(FieldState& field, uint8_t col, uint8_t row, uint8_t limit,
                const std::string& initial) {
    field.Text.fill(' ');
    int length = initial.size() > TextCapacity ? TextCapacity : static_cast<int>(initial.size());
    for (int i = 0; i < length; ++i) field.Text[i + 1] = static_cast<uint8_t>(initial[i]);
    // A limit of 0 would put the cursor on the length cell; it accepts nothing like 1.
    field.Limit = limit == 0 ? 1 : limit;
    field.Position = static_cast<uint16_t>(length > field.Limit ? field.Limit : length + 1);
    field.StartColumn = col;
    field.Column = static_cast<uint8_t>(col + field.Position - 1);
    field.RightCount = 0;
    field.Row = row;
}

} // namespace

void InputField(uint8_t col, uint8_t row, uint8_t limit, const std::string& initial) {
    InputExitKey = 0;
    InputExitScan = 0;
    FieldState field{};
    StartField(field, col, row, limit, initial);
    DrawFieldCursor(field, Config.WindowForeground);
    do GetKey();
    while (HandleFieldKey(field) == Next::Stay);
    HideFieldCursor(field);
    int length = TextLength(field);
    if (length > TextCapacity) length = TextCapacity;
    InputText.assign(reinterpret_cast<const char*>(field.Text.data()) + 1,
                     static_cast<size_t>(length));
}
