#include "ui/ButtonRow.h"

#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"

void DrawButtonRows(std::span<const ButtonRow> rows) {
    for (const ButtonRow& row : rows) {
        switch (row.Shape) {
        case ButtonShape::Button:
            DrawButton(row.X1, row.Y1, row.X2, row.Y2, Black, LightGrey, row.Caption);
            break;
        case ButtonShape::ArrowDown: DrawArrowButton(row.X1, row.Y1, ArrowDirection::Down); break;
        case ButtonShape::ArrowUp: DrawArrowButton(row.X1, row.Y1, ArrowDirection::Up); break;
        case ButtonShape::SideRight: DrawSideArrowButton(row.X1, row.Y1, SideDirection::Right); break;
        case ButtonShape::SideLeft: DrawSideArrowButton(row.X1, row.Y1, SideDirection::Left); break;
        case ButtonShape::FlatRight: DrawFlatArrowButton(row.X1, row.Y1, SideDirection::Right); break;
        case ButtonShape::FlatLeft: DrawFlatArrowButton(row.X1, row.Y1, SideDirection::Left); break;
        case ButtonShape::Field: break;
        }
    }
}

bool Clicked(const ButtonRow& row) {
    const ClickArea& area = row.Click;
    return row.AnyButton ? ClickIn(area.X1, area.X2, area.Y1, area.Y2)
                         : LeftClickIn(area.X1, area.X2, area.Y1, area.Y2);
}

bool Pressed(const ButtonRow& row) {
    return (row.Letter != 0 && LetterKey(row.Letter)) || Clicked(row);
}
