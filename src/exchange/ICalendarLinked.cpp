// Where the iCalendar codec is linked in (the tests and the fuzzing targets), it is always
// there.
#include "exchange/ICalendar.h"

bool CalendarCodecReady(std::string& why) {
    why.clear();
    return true;
}
