// The organiser's data as the open formats see it: one item per record, every text in UTF-8.
// Records become items and items records in the model (model/Records.h, model/Placing.h);
// the formats (exchange/) only turn items into text and text into items.
#pragma once
#include <string>
#include <vector>

// A phone-book entry.
struct ContactItem {
    std::string Uid; // empty when the card or row carried none
    std::string Name;
    std::string Phone;
    std::string Street, City, State, Zip;
    // The note lines as the entry keeps them (six, trailing empty ones dropped); an import
    // may bring more, and lines longer than a note line, which the data set then fits.
    std::vector<std::string> Notes;
};

// What a calendar component stands for in the organiser.
enum class CalendarKind {
    Page,     // an appointment page: VEVENT on its date
    Reminder, // a reminder slot: VEVENT on its month and day, every year
    Todo,     // a to-do slot: VTODO
    Journal,  // a journal page, or an appointment page whose title is no date: VJOURNAL
};

struct CalendarItem {
    CalendarKind Kind = CalendarKind::Page;
    std::string Uid; // empty when the component carried none
    // The date (all day); Year 0 when the item has none. A reminder's year is the first year
    // it recurs in (the year of the export).
    int Year = 0, Month = 0, Day = 0;
    std::string Summary;
    std::string Description; // lines joined by "\n"
    // The record's Title exactly, so that our own exports come back byte for byte
    // (X-PAPERLANTERN-TITLE); empty for items from elsewhere.
    std::string Title;
    // The time of day an event from elsewhere starts at, in minutes after midnight on its day;
    // -1 for one all day (the organiser's pages have no times of their own).
    int Minute = -1;
};

// An item of either kind, as the commands carry one from a file or a record to the other.
struct Item {
    bool IsContact = false;
    ContactItem Contact;
    CalendarItem Calendar;

    std::string& Uid() { return IsContact ? Contact.Uid : Calendar.Uid; }
    const std::string& Uid() const { return IsContact ? Contact.Uid : Calendar.Uid; }
};
