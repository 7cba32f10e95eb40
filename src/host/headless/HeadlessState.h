// State shared by the headless back end's files.
#pragma once
#include "host/headless/Script.h"

extern std::deque<ScriptEvent> Script;
extern bool NoMouse;

void ApplyDate(const ScriptEvent& event);
void ApplyTime(const ScriptEvent& event);
void ApplyFault(const ScriptEvent& event);
