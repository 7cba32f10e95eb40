// The appointment calendar: a month panel and one page of text per date in HAPPOINT.dat.
#pragma once

void AppointmentCalendar();
