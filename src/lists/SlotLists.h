// The fifteen-slot lists: to-do list, reminder list and vital statistics.
#pragma once
#include <cstdint>

extern uint16_t ReminderIndex; // the reminder slot the record view shows

void TodoList();
void ReminderList();
void VitalStatistics();
void DrawReminderFrame();
void ShowReminderRecord();
