// The yes/no questions and the Move dialog, a red box with a black border answered from the
// keyboard alone, and the error box.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The red question box with its black border; leaves the pen light grey.
void DrawQuestionBox();
// "DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ?"; true for y or Y.
bool AskDeleteRecord();
// "MOVE FROM RECORD n TO" and the number typed into its field, as typed.
const std::string& AskMoveTarget(int64_t from);
// "THIS WILL OVERWRITE RECORD NUMBER t", "CONTINUE [Y/N] ?"; true for y or Y.
bool ConfirmOverwrite(int64_t target);
// The blue box with a red border and the message in white at x; waits for a key.
void ShowErrorBox(int x, std::string_view message);
// The error box for a record that could not be read and is therefore left as it is.
void ShowUnreadableRecordBox();
