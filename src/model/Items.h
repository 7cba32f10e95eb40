// The organiser's data as the open formats see it: one item per record, every text in UTF-8.
// Records become items and items records in the model (model/Records.h, model/Placing.h);
// the formats (exchange/) only turn items into text and text into items.
#pragma once
#include <string>
#include <vector>

// What a card from elsewhere has that no field of an entry holds, laid on the note lines in
// the order of the kinds: the ways to reach the contact first, then the parts of an address
// with no field, then the rest.
enum class NoteKind { Reach, Address, Other };

struct KeptField {
    NoteKind Kind = NoteKind::Other;
    std::string Label; // "TEL cell", "EMAIL", "Country", "BDAY"
    std::string Value;
};

// A phone-book entry.
struct ContactItem {
    std::string Uid; // empty when the card or row carried none
    std::string Name;
    std::string Phone;
    std::string Street, City, State, Zip;
    // The note lines as the entry keeps them (six, trailing empty ones dropped), or the lines
    // of a card's NOTE; an import may bring more, and lines longer than a note line, which the
    // data set then fits.
    std::vector<std::string> Notes;
    std::vector<KeptField> Kept = {}; // from elsewhere: what has no field of its own
    // The card as it came, whole, as the reader gives every card: what goes back to the other
    // side is this text with only what the user changed replaced. Empty for an item of the
    // organiser's own records.
    std::string Origin = {};
};

// The fields of an item the user can change in the organiser, as bits: what a text that came
// from elsewhere gets replaced when it goes back.
enum ItemField : unsigned {
    FieldName = 1U << 0, // a contact's FN and N
    FieldPhone = 1U << 1,
    FieldStreet = 1U << 2,
    FieldCity = 1U << 3,
    FieldState = 1U << 4,
    FieldZip = 1U << 5,
    FieldNote = 1U << 6,
    FieldSummary = 1U << 7,
    FieldDescription = 1U << 8,
    FieldDate = 1U << 9, // a reminder's month and day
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
    // The time of day an event from elsewhere starts at, in minutes after midnight on its day
    // in the user's time zone; -1 for one all day (the organiser's pages have no times of
    // their own). EndMinute: when it ends on that day, -1 when it ends on another or has no end.
    int Minute = -1;
    int EndMinute = -1;
    // How it repeats, in words for its page ("every week"); empty for an item that does not.
    std::string Repeats = {};
    bool Completed = false; // a to-do done elsewhere
    // The calendar of this item as it came (its VTIMEZONEs, the component and the exceptions
    // of a repeating one), as the reader gives every item; empty for an item of the
    // organiser's own records.
    std::string Origin = {};
};

// An item of either kind, as the commands carry one from a file or a record to the other.
struct Item {
    bool IsContact = false;
    ContactItem Contact;
    CalendarItem Calendar;

    std::string& Uid() { return IsContact ? Contact.Uid : Calendar.Uid; }
    const std::string& Uid() const { return IsContact ? Contact.Uid : Calendar.Uid; }
};
