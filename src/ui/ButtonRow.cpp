/*
 * Draws a screen's buttons from a table of rows and tests the same rows for input. Drawing uses a
 * row's Drawn box, while clicks are tested against its separate Click area, so moving a button
 * means changing both.
 */
#include "ui/ButtonRow.h"

#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"

void DrawButtonRows(std::span<const ButtonRow> rows) {
    for (const ButtonRow& row : rows) {
        const DrawnBox& box = row.Drawn;
        switch (row.Shape) {
        case RaisedButton:
            DrawButton(box.X1, box.Y1, box.X2, box.Y2, Black, LightGrey, row.Caption);
            break;
        case DownArrowButton: DrawArrowButton(box.X1, box.Y1, ArrowDirection::Down); break;
        case UpArrowButton: DrawArrowButton(box.X1, box.Y1, ArrowDirection::Up); break;
        case RightSideArrow: DrawSideArrowButton(box.X1, box.Y1, SideDirection::Right); break;
        case LeftSideArrow: DrawSideArrowButton(box.X1, box.Y1, SideDirection::Left); break;
        case RightFlatArrow: DrawFlatArrowButton(box.X1, box.Y1, SideDirection::Right); break;
        case LeftFlatArrow: DrawFlatArrowButton(box.X1, box.Y1, SideDirection::Left); break;
        // Nothing to draw, yet the row still answers to Clicked and Pressed.
        case ClickField: break;
        }
    }
}

bool Clicked(const ButtonRow& row) {
    const ClickArea& area = row.Click;
    return row.Buttons == AnyButton ? ClickIn(area.X1, area.X2, area.Y1, area.Y2)
                                    : LeftClickIn(area.X1, area.X2, area.Y1, area.Y2);
}

bool Pressed(const ButtonRow& row) {
    // Letter 0 means no key, so such a row is left to the click test alone.
    return (row.Letter != 0 && LetterKey(row.Letter)) || Clicked(row);
}
