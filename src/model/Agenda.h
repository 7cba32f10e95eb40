// What is due on a day: the appointment pages titled with its date text, the reminders of its
// month and day, and the to-dos (the slots of the to-do list that have a title). The
// organiser's start-up and calendar and the data tool's today all find them in these passes.
// Which of several pages each one takes, from which record on, and what a record that cannot
// be read counts as, is each one's own rule, named where it is used.
#pragma once
#include "model/Modules.h"
#include "storage/NoteFile.h"

#include <algorithm>
#include <cstdint>
#include <string>

class Agenda {
  public:
    Agenda(int year, int month, int day);

    // A record as a pass hands it over: its number, the record as read (nullptr when it cannot
    // be read whole), and whether it is due on the day.
    struct Seen {
        int64_t Record;
        const NoteRecord* Page;
        bool Due;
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
             [this](const NoteRecord& page) { return IsPage(page.Title); });
    }
    // The reminder list's slots; and the to-do list's.
    template <class Records, class Look> void Reminders(Records& records, Look look) const {
        Pass(records, 0, std::min<int64_t>(records.Records(), ListSlots), look,
             [this](const NoteRecord& slot) { return IsReminder(slot.Title); });
    }
    template <class Records, class Look> void Todos(Records& records, Look look) const {
        Pass(records, 0, std::min<int64_t>(records.Records(), ListSlots), look,
             [](const NoteRecord& slot) { return IsTodo(slot.Title); });
    }

    const std::string& DateText() const { return Date; } // as the day's pages are titled
    bool IsPage(const LengthText<80>& title) const;      // the Title of a page of the day
    bool IsReminder(const LengthText<80>& title) const;  // a reminder of the day's month and day
    static bool IsTodo(const LengthText<80>& title);     // a Title with a character that shows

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
            if (!look(Seen{n, record, record != nullptr && due(*record)})) return;
        }
    }

    int Month, Day;
    std::string Date;
};
