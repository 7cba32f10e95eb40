// The yes/no questions and the Move dialog: a red box with a black border, answered from
// the keyboard alone.
#pragma once
#include <cstdint>
#include <string>

// The red question box with its black border; leaves the pen light grey.
void DrawQuestionBox();
// "DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ?"; true for y or Y.
bool AskDeleteRecord();
// "MOVE FROM RECORD n TO" and the number typed into its field, as typed.
const std::string& AskMoveTarget(int64_t from);
// "THIS WILL OVERWRITE RECORD NUMBER t", "CONTINUE [Y/N] ?"; true for y or Y.
bool ConfirmOverwrite(int64_t target);
