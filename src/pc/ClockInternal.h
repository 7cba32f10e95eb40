// The calendar arithmetic behind the date service, for its tests.
#pragma once

int WeekdayOf(int year, int month, int day);
