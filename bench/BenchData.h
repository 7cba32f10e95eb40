// The bench's data sets: appointment pages, phone entries and journal pages written with the
// organiser's own record layouts, and the same appointments for the peer calendar programs.
#pragma once
#include <filesystem>
#include <string>

namespace bench {

// The day the scripted runs take for today; no generated page carries it unless asked to.
constexpr int TodayYear = 1993;
constexpr int TodayMonth = 1;
constexpr int TodayDay = 5;
constexpr const char* TodayIso = "1993-01-05";

// Whether the last appointment page is today's (the calendar opens at start) or no page is.
enum class TodayPage { Missing, Last };

// HAPPOINT.dat of `records` records: record 0 empty as a new file has it, then one page a
// day from 1 January 1994 on, never dated today; with TodayPage::Last the last one is.
void WriteAppointments(const std::filesystem::path& dir, int records, TodayPage today);
// What each appointment says, after "Meeting N"; the peers print it for today's.
constexpr const char* PageText = "at the office";
// The same dates as reminders for remind (REM lines) and as appointments for calcurse (its
// "apts" file in dir).
void WriteRemindFile(const std::filesystem::path& file, int records, TodayPage today);
void WriteCalcurseDir(const std::filesystem::path& dir, int records, TodayPage today);
// HPHONE.dat of `entries` entries named PhoneName(0), PhoneName(1), ...; each name begins
// with no other, so a find by the last one's full name matches only the last entry.
void WritePhoneBook(const std::filesystem::path& dir, int entries);
std::string PhoneName(int n);
// HJOURNAL.DAT of `pages` pages of text; only the last holds JournalWord.
void WriteJournal(const std::filesystem::path& dir, int pages);
constexpr const char* JournalWord = "lighthouse";

} // namespace bench
