// State shared by the headless back end's files.
#pragma once
#include "backends/headless/Script.h"

extern std::deque<ScriptEvent> Script; // the script's commands still to come
extern bool NoMouse;                   // no mouse driver answers

void ApplyDate(const ScriptEvent& event);
void ApplyTime(const ScriptEvent& event);
void ApplyFault(const ScriptEvent& event);
