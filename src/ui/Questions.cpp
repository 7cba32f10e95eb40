/*
 * Draws each dialog at fixed pixel positions, then waits for the keyboard. The questions call
 * DrawQuestionBox before their texts because it fills the whole area; the code here does not
 * restore what lay beneath.
 */
#include "ui/Questions.h"

#include "host/Trace.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "textentry/InputField.h"

namespace {

constexpr uint8_t MoveTargetLimit = 40; // the field takes 39 characters

} // namespace

void DrawQuestionBox() {
    FillBox(78, 106, 552, 142, Black, Black, SolidFill);
    FillBox(80, 108, 550, 140, LightGrey, Red, SolidFill);
}

bool AskDeleteRecord() {
    DrawQuestionBox();
    DrawTextIn(96, 120, LightGrey, "  DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ? ");
    return AnsweredYes();
}

// The result refers to the shared InputText, so copy it if it must outlast the next edit. It is
// not checked here to be a number.
const std::string& AskMoveTarget(int64_t from) {
    DrawQuestionBox();
    FillBox(330, 113, 380, 128, Black, LightGrey, SolidFill);
    DrawRectangle(330, 113, 380, 128);
    DrawTextIn(96, 118, LightGrey, "MOVE FROM RECORD");
    DrawTextIn(230, 118, Yellow, std::to_string(from));
    DrawTextIn(270, 118, Black, "TO");
    SetPen(LightGrey);
    InputField(43, 9, MoveTargetLimit, "");
    return InputText;
}

void ShowErrorBox(int x, std::string_view message) {
    TraceLine("message " + TraceText(message));
    FillBox(132, 117, 588, 171, Black, Red, SolidFill);
    FillBox(135, 120, 585, 168, White, Blue, SolidFill);
    DrawTextIn(x, 144, White, message);
    GetKey();
}

void ShowUnreadableRecordBox() {
    // The 46 characters of 8 pixels take 368, so starting at 176 centres them in the box from 135
    // to 585.
    ShowErrorBox(176, " CANNOT READ THIS RECORD - IT IS NOT CHANGED. ");
}

bool ConfirmOverwrite(int64_t target) {
    DrawQuestionBox();
    DrawTextIn(96, 118, LightGrey, "THIS WILL OVERWRITE RECORD NUMBER ");
    // The 34 characters before it end at 96 + 34 * 8 = 368; up to four digits fit before 405.
    DrawTextIn(368, 118, Yellow, std::to_string(target));
    DrawTextIn(405, 118, LightGrey, "CONTINUE [Y/N] ?");
    return AnsweredYes();
}
