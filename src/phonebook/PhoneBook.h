// The phone book screen: one entry of HPHONE.dat at a time in a record form, with add,
// update, delete, move, the list and find, printing, dialing and the calendar.
#pragma once

void PhoneBook();
