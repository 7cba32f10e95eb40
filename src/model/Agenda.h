// What is due on a day, or on each of a run of days: the appointment pages titled with its date
// text, the reminders of its month and day, and the to-dos (the slots of the to-do list that
// have a title). The organiser's start-up and calendar and the data tool's today all find them
// in these passes; a run of days is found in the same one pass over each file.
// Which of several pages each one takes, from which record on, and what a record that cannot
// be read counts as, is each one's own rule, named where it is used.
#pragma once
#include "model/Modules.h"
#include "storage/NoteFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The most days one agenda spans: within a year, no month and day comes twice, so a yearly
// reminder is due on one of them at most.
constexpr int AgendaMostDays = 365;

class Agenda {
  public:
    // The days from the date on (days of them, 1 to AgendaMostDays).
    Agenda(int year, int month, int day, int days = 1);

    // A record as a pass hands it over: its number, the record as read (nullptr when it cannot
    // be read whole), whether it is due, and on which of the days (0 the first; -1 when not).
    struct Seen {
        int64_t Record;
        const NoteRecord* Page;
        bool Due;
        int Day = -1;
    };
    struct Date {
        int Year, Month, Day;
    };

    // The passes over a file of note records, read through records: a RecordScanOf<NoteRecord>,
    // a BufferedNoteRecords, or any reader with the same Records, NextWithData and Read. Each
    // record is read once and handed to look, in order; look returns false to end the pass. The
    // records in a hole of a sparse file (empty ones) are passed over unread, the last of them
    // handed over as the empty record it is, so that a look that follows what the reads leave sees
    // it.
    //
    // The appointment pages from record from on:
    template <class Records, class Look>
    void Pages(Records& records, int64_t from, Look look) const {
        Pass(records, from, records.Records(), look,
             [this](const NoteRecord& page) { return PageDay(page.Title); });
    }
    // The reminder list's slots; and the to-do list's.
    template <class Records, class Look> void Reminders(Records& records, Look look) const {
        Pass(records, 0, std::min<int64_t>(records.Records(), ListSlots), look,
             [this](const NoteRecord& slot) { return ReminderDay(slot.Title); });
    }
    template <class Records, class Look> void Todos(Records& records, Look look) const {
        Pass(records, 0, std::min<int64_t>(records.Records(), ListSlots), look,
             [](const NoteRecord& slot) { return IsTodo(slot.Title) ? 0 : -1; });
    }

    int Days() const { return static_cast<int>(Dates.size()); }
    const Date& DateOf(int day) const { return Dates[static_cast<std::size_t>(day)]; }
    // As the day's pages are titled.
    const std::string& DateText(int day = 0) const { return Texts[static_cast<std::size_t>(day)]; }
    bool IsPage(const LengthText<80>& title) const { return PageDay(title) >= 0; }
    bool IsReminder(const LengthText<80>& title) const { return ReminderDay(title) >= 0; }
    // The day whose page the Title is, or whose month and day the reminder falls on; -1 none.
    int PageDay(const LengthText<80>& title) const;
    int ReminderDay(const LengthText<80>& title) const;
    static bool IsTodo(const LengthText<80>& title); // a Title with a character that shows

  private:
    template <class Records, class Look, class Due>
    void Pass(Records& records, int64_t from, int64_t to, Look& look, Due due) const {
        static const NoteRecord Empty{}; // what every record in a hole holds
        for (int64_t n = std::max<int64_t>(from, 0); n < to; ++n) {
            if (const int64_t next = std::min(records.NextWithData(n), to); next > n) {
                if (!look(Seen{next - 1, &Empty, false})) return;
                n = next - 1;
                continue;
            }
            const NoteRecord* record = records.Read(n);
            const int day = record != nullptr ? due(*record) : -1;
            if (!look(Seen{n, record, day >= 0, day})) return;
        }
    }

    static constexpr int Months = 12, MonthDays = 31;
    std::vector<Date> Dates;
    std::vector<std::string> Texts;
    std::unordered_map<std::string, int> DayOfText; // for a run of days
    // The day of each month and day; -1 for those outside the run.
    std::array<std::array<int16_t, MonthDays + 1>, Months + 1> DayOfMonthDay;
};
