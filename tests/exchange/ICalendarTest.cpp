#include "exchange/ICalendar.h"

#include <gtest/gtest.h>
