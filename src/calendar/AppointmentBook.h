// The appointment calendar: a month panel and one page of text per date in HAPPOINT.dat.
#pragma once
#include "pc/Clock.h"

#include <cstdint>

extern int32_t PageIndex;  // record of the page found last; -1 while a search finds none
extern uint16_t PageFound; // 1 when FindTodayPage found a page
extern DosDate SavedDate;  // the date when the calendar screen opened

void AppointmentCalendar();
void DrawCalendarScreen();
void CountAppointments();
// DateKeys gets one entry per record of HAPPOINT.dat, however many there are.
void LoadDateKeys();
void ReloadCalendar();
void FindTodayPage();
void ShowAppointmentPage();
void UpdateAppointment();
void AddAppointment();
void DeleteAppointment();
