#include "exchange/ICalendar.h"
