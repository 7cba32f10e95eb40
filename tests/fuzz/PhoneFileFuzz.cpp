// The phone book's file from the input: the entries shown, paged, edited, listed, found,
// moved, printed and dialled.
#include "OrganiserRun.h"

#include <cstddef>
#include <cstdint>

namespace {

// The printer and the modem are plain files, so printing and dialing always go through.
// The find's matches take a key each, so the ESC after it ends either the matches or the
// phone book, and the click and key after that reach the main screen either way.
constexpr const char* PhoneScript = R"(date 1993-01-05
time 09:00
key p
key PgDn
key PgDn
key PgUp
key End
key Home
key PgDn

# Dial the entry on screen: the highlight on PHONE, Enter, any key.
key Down
key Enter
key Space
key Up

# The list: the highlight moved and an entry picked; then the next page, which leaves the
# list when the book ends there (the Enter that follows does nothing on the form).
key l
key Down
key Down
key Up
key Enter
key l
key l
key Enter

# Move the entry on screen over entry 2.
key m
type 2
key Enter
key y

# Print the entry, then the whole list.
key p
key Down
key Enter
key Down
key Enter
key Esc

# Add an entry (in the first free slot, or at the end).
key a
type Newman, Ray
key Enter
type 555-0100
key Esc

# The delete question answered no, the calendar and the help.
key d
key n
key c
key Right
key Esc
key h
key Space

key f
type sm
key Enter
key Esc
click 25 5
key Space

# Update: the name and phone fields, one field back, then ESC keeps the text. An entry the
# file does not hold whole stops the program here, so this comes last.
key p
key PgDn
key u
type  ext 12
key Enter
key Down
type x
key Up
key Up
key Esc
key Esc
key Esc
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    RunOrganiserOnce({{"HELP.DAT", ShippedHelp()}, {"HPHONE.dat", InputBytes(data, size)}},
                     PhoneScript);
    return 0;
}
