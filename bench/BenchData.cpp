/*
 * Generates the input files for the benchmarks, each writer opening its output through OpenOut,
 * which throws if that fails, and replacing what was there. The three appointment writers share
 * ForEachPageDate, so a given page number carries the same date and the same meeting in every
 * format. The phone book derives each entry from its index, and the journal walks the dates by
 * itself and draws its words from a seeded sequence. No clock or random device is consulted here,
 * so equal arguments give the same dates and text on every run.
 */
#include "BenchData.h"

#include "calendar/Dates.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace {

namespace fs = std::filesystem;

// Pages run from FirstYear on and wrap after LastYear, so that no two-digit year is today's.
constexpr int FirstYear = 1994;
// 1994 to 2092 is 99 years: the two-digit years 94 to 99 and then 00 to 92, which leaves out just
// 93, the year of TodayYear.
constexpr int LastYear = 2092;
constexpr int JournalLineLength = 54; // the journal page's grid, as its editor lays it out
constexpr int JournalLines = 18;
// Counted from 0, so this is the tenth of the 18 lines.
constexpr int JournalWordLine = 9; // the line of the last page that holds JournalWord
constexpr uint32_t JournalSeed = 12345;

constexpr std::array<const char*, 16> Words = {
    "the",   "garden", "meeting", "letter", "coffee", "morning", "bank",   "called",
    "train", "market", "office",  "dinner", "river",  "paid",    "ticket", "weather"};

struct Day {
    int Year = FirstYear, Month = 1, Day = 1;
};

// The month is 1-based and must lie in 1 to 12, as it indexes the table directly. 2000 has a 29
// February by the 400-year rule; the range holds no other century year.
int DaysIn(int year, int month) {
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : Lengths[month - 1];
}

// Carries day into month into year: 31 December 1994 becomes 1 January 1995, and 31 December 2092
// becomes 1 January 1994.
void Advance(Day& d) {
    if (++d.Day <= DaysIn(d.Year, d.Month)) return;
    d.Day = 1;
    if (++d.Month <= 12) return;
    d.Month = 1;
    if (++d.Year > LastYear) d.Year = FirstYear;
}

// The date of page i (1-based) of an appointment file; the last is today's when asked.
template <class Each> void ForEachPageDate(int records, TodayPage today, Each each) {
    Day d;
    // Page 0 is left to the caller, so records = 3 gives pages 1 and 2, and records of 1 or less
    // gives no call at all. Today's date replaces the last page's own just before the loop ends,
    // so no later page continues from it.
    for (int i = 1; i < records; ++i, Advance(d)) {
        if (today == TodayPage::Last && i == records - 1) d = Day{TodayYear, TodayMonth, TodayDay};
        each(i, d);
    }
}

std::ofstream OpenOut(const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return out;
}

void WriteNote(std::ofstream& out, const NoteRecord& record) {
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

// Text into the cells of a page, from body position 1 on, as the editors store it.
void PutText(NoteRecord& record, int position, const std::string& text) {
    // Text beyond the end of Body is cut off. The position must not exceed BodySize, or the
    // unsigned subtraction wraps and the limit is lost. No terminator is written; the cells after
    // the text keep what the record held.
    std::memcpy(record.Body + position, text.data(),
                std::min<std::size_t>(text.size(), BodySize - static_cast<std::size_t>(position)));
}

const char* MonthAbbrev(int month) {
    static constexpr const char* Names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return Names[month - 1];
}

} // namespace

void WriteAppointments(const fs::path& dir, int records, TodayPage today) {
    std::ofstream out = OpenOut(dir / "HAPPOINT.dat");
    NoteRecord record{};
    WriteNote(out, record);
    ForEachPageDate(records, today, [&](int i, const Day& d) {
        // Starting from a zeroed record keeps a longer text of the previous page from showing
        // behind a shorter one.
        record = NoteRecord{};
        SetText(record.Title, DateText(d.Month, d.Day, d.Year));
        PutText(record, 1, "Meeting " + std::to_string(i) + " " + PageText + ", 9:00");
        WriteNote(out, record);
    });
}

void WriteRemindFile(const fs::path& file, int records, TodayPage today) {
    std::ofstream out = OpenOut(file);
    ForEachPageDate(records, today, [&](int i, const Day& d) {
        // Page 1 gives "REM 1 Jan 1994 MSG Meeting 1 at the office, 9:00".
        out << "REM " << d.Day << ' ' << MonthAbbrev(d.Month) << ' ' << d.Year << " MSG Meeting "
            << i << ' ' << PageText << ", 9:00\n";
    });
}

void WriteCalcurseDir(const fs::path& dir, int records, TodayPage today) {
    std::ofstream out = OpenOut(dir / "apts");
    char date[16];
    ForEachPageDate(records, today, [&](int i, const Day& d) {
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", d.Month, d.Day, d.Year);
        out << date << " @ 09:00 -> " << date << " @ 10:00 |Meeting " << i << ' ' << PageText
            << '\n';
    });
}

std::string PhoneName(int n) {
    char name[32];
    // Zero padding makes the names equally long up to 999999, so that none is the beginning of
    // another: without it "Person 1" would also match "Person 10".
    std::snprintf(name, sizeof name, "Person %06d", n);
    return name;
}

void WritePhoneBook(const fs::path& dir, int entries) {
    std::ofstream out = OpenOut(dir / PhoneFileName);
    for (int n = 0; n < entries; ++n) {
        PhoneRecord record{};
        SetText(record.Name, PhoneName(n));
        // Adding 1000000 and dropping the leading digit pads to six digits: n = 42 gives "1000042"
        // and then "555-000042".
        SetText(record.Phone, "555-" + std::to_string(1000000 + n).substr(1));
        SetText(record.Street, std::to_string(1 + n % 200) + " Long Road");
        SetText(record.City, "Springfield");
        SetText(record.NoteLines[0], "met at the market");
        out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
}

void WriteJournal(const fs::path& dir, int pages) {
    std::ofstream out = OpenOut(dir / "HJOURNAL.DAT");
    uint32_t state = JournalSeed;
    auto nextWord = [&state] {
        state = state * 1664525u + 1013904223u; // a fixed LCG: the same pages every run
        // The upper half of the state is used because the low bits of such a generator repeat
        // after very short periods.
        return Words[(state >> 16) % Words.size()];
    };
    Day d;
    for (int page = 0; page < pages; ++page, Advance(d)) {
        NoteRecord record{};
        SetText(record.Title, DateText(d.Month, d.Day, d.Year));
        for (int line = 0; line < JournalLines; ++line) {
            std::string text;
            // JournalWord is not among Words, so a search for it has to read through to the last
            // page.
            if (page == pages - 1 && line == JournalWordLine)
                text = std::string("at the ") + JournalWord;
            while (text.size() < JournalLineLength) {
                std::string word = nextWord();
                // One cell is counted for the space, even before the first word. With 47 cells
                // filled, "garden" just fits at 54 and "weather" would need 55; a word that does
                // not fit is dropped, not carried to the next line.
                if (text.size() + word.size() + 1 > JournalLineLength) break;
                text += (text.empty() ? "" : " ") + word;
            }
            text.resize(JournalLineLength, ' ');
            PutText(record, 1 + line * JournalLineLength, text);
        }
        WriteNote(out, record);
    }
}

} // namespace bench
