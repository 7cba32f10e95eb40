// The agenda: what is due on a day, the passes that find it, and the rules by which the
// organiser's start-up, its calendar and the data tool's today each take from what it finds.
#include "model/Agenda.h"
#include "Headless.h"
#include "TestHelpers.h"
#include "datatool/DataTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

NoteRecord RecordTitled(const std::string& title) {
    NoteRecord record;
    const std::string bytes = NoteRecordWith(title, "text");
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

// A file of note records as a pass reads it, with records that cannot be read and holes
// (runs of empty records a pass must not read), and every read it was asked for.
struct FakeRecords {
    std::vector<NoteRecord> All;
    std::set<int64_t> Unreadable;
    std::vector<std::pair<int64_t, int64_t>> Holes; // from, to (past the last)
    std::vector<int64_t> Reads;

    int64_t Records() const { return static_cast<int64_t>(All.size()); }
    int64_t NextWithData(int64_t n) const {
        for (const auto& [from, to] : Holes)
            if (n >= from && n < to) return to;
        return n;
    }
    const NoteRecord* Read(int64_t n) {
        Reads.push_back(n);
        return Unreadable.count(n) != 0 ? nullptr : &All[static_cast<std::size_t>(n)];
    }
};

FakeRecords FileTitled(const std::vector<std::string>& titles) {
    FakeRecords file;
    for (const std::string& title : titles) file.All.push_back(RecordTitled(title));
    return file;
}

// What a pass handed over: the record, and "due", "not due", "unreadable" or "empty".
using Handed = std::vector<std::pair<int64_t, std::string>>;

template <class Pass> Handed HandedBy(Pass pass) {
    Handed handed;
    pass([&](const Agenda::Seen& seen) {
        const bool empty = seen.Page != nullptr && seen.Page->Title.Length == 0;
        handed.emplace_back(seen.Record, seen.Page == nullptr ? "unreadable"
                                         : empty              ? "empty"
                                         : seen.Due           ? "due"
                                                              : "not due");
        return true;
    });
    return handed;
}

const Agenda January5(1993, 1, 5);

} // namespace

// Each page once, in order, from the record asked for; a page that cannot be read is handed
// over as none, a hole as its last record, empty, without a read.
TEST(Agenda, ThePassOverThePagesHandsEachOnceAndPassesHolesOverUnread) {
    FakeRecords file = FileTitled(
        {"1/5/93", "1/6/93", "1/5/93", "", "", "", "1/5/93", "01/05/93", "1/5/93 x", "1/5/1993"});
    file.Unreadable = {2};
    file.Holes = {{3, 6}};
    // From record 0; from a later record, the same from there on.
    const Handed all = {{0, "due"}, {1, "not due"}, {2, "unreadable"}, {5, "empty"},
                        {6, "due"}, {7, "not due"}, {8, "not due"},    {9, "not due"}};
    for (int64_t from : {0, 1, 4}) {
        Handed wanted;
        for (const auto& handed : all)
            if (handed.first >= from) wanted.push_back(handed);
        file.Reads.clear();
        EXPECT_EQ(HandedBy([&](const auto& look) { January5.Pages(file, from, look); }), wanted)
            << from;
        for (int64_t hole : {3, 4, 5})
            EXPECT_EQ(std::count(file.Reads.begin(), file.Reads.end(), hole), 0) << from;
    }
}

TEST(Agenda, ALookThatSaysNoEndsThePass) {
    FakeRecords file = FileTitled({"1/6/93", "1/5/93", "1/5/93", "1/5/93"});
    std::vector<int64_t> seen;
    January5.Pages(file, 0, [&](const Agenda::Seen& page) {
        seen.push_back(page.Record);
        return !page.Due;
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(file.Reads, (std::vector<int64_t>{0, 1}));
}

TEST(Agenda, WhatIsDueOnTheDay) {
    struct Case {
        std::string Title;
        bool Page, Reminder, Todo;
    };
    const Case cases[] = {
        {"1/5/93", true, false, true},
        {"1/5/1993", false, false, true},
        {"01/05/93", false, true, true}, // month and day are the reminder's places
        {"01/05 - Dentist", false, true, true},
        {"1/05 - Dentist", false, true, true},
        {"1/5 - Dentist", false, false, true}, // "5 " is no day
        {"01/06 - Dentist", false, false, true},
        {"02/05 - Dentist", false, false, true},
        {"Buy milk", false, false, true},
        {"      ", false, false, false},
        {"", false, false, false},
        {std::string("  \0 ", 4), false, false, false}, // a byte 0 shows as a blank
    };
    for (const Case& c : cases) {
        const NoteRecord record = RecordTitled(c.Title);
        EXPECT_EQ(January5.IsPage(record.Title), c.Page) << c.Title;
        EXPECT_EQ(January5.IsReminder(record.Title), c.Reminder) << c.Title;
        EXPECT_EQ(Agenda::IsTodo(record.Title), c.Todo) << c.Title;
    }
    EXPECT_EQ(January5.DateText(), "1/5/93");
}

// The lists' passes go over their fifteen slots, never the record after them.
TEST(Agenda, TheListsPassesGoOverTheFifteenSlots) {
    FakeRecords reminders = FileTitled(std::vector<std::string>(17, "01/05 - Dentist"));
    FakeRecords todos = FileTitled(std::vector<std::string>(17, "Buy milk"));
    todos.All[3] = RecordTitled(" ");
    Handed wanted;
    for (int64_t n = 0; n < ListSlots; ++n) wanted.emplace_back(n, "due");
    EXPECT_EQ(HandedBy([&](const auto& look) { January5.Reminders(reminders, look); }), wanted);
    wanted[3].second = "not due";
    EXPECT_EQ(HandedBy([&](const auto& look) { January5.Todos(todos, look); }), wanted);
}

// Which page of the day each one takes: start-up's check looks from the second record on, the
// Calendar entry's alert and the calendar's Add at every record, the data tool's today from the
// second record on, the first page it finds.
TEST(Agenda, TheRulesOfStartUpTheCalendarAndToday) {
    struct Case {
        const char* Name;
        std::vector<std::string> Records;
        int StartUpBeeps, EntryBeeps;
        std::size_t PageAddUpdates; // the page Add writes into; the record count for a new one
        const char* Today;          // the page today prints
    };
    const std::string zero = NoteRecordWith("1/5/93", "Zero");
    const std::string none = NoteRecordWith("");
    const Case cases[] = {
        {"the first record alone", {zero, none}, 0, 3, 0, nullptr},
        {"no page of the day", {none, NoteRecordWith("1/6/93", "Six")}, 0, 0, 2, nullptr},
        {"the first and later ones",
         {zero, NoteRecordWith("1/5/93", "One"), none, NoteRecordWith("1/5/93", "Three")},
         3,
         3,
         0,
         "One"},
        {"a later one alone", {none, none, NoteRecordWith("1/5/93", "Two")}, 3, 3, 2, "Two"},
    };
    constexpr std::size_t RecordSize = 1582, BodyStart = 82;
    for (const Case& c : cases) {
        std::string file;
        for (const std::string& record : c.Records) file += record;
        TempDir dir;
        dir.Write("HAPPOINT.dat", file);
        HeadlessRun run = RunHeadless(dir, "key Esc\nkey Esc\n");
        EXPECT_EQ(Beeps(run.Trace), c.StartUpBeeps) << c.Name;
        dir.Write("dezo.cfg", ConfigWithDisplayOption(5)); // no displays at start-up
        run = RunHeadless(dir, "key c\nkey a\ntype N\nkey Esc\nkey Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        EXPECT_EQ(Beeps(run.Trace), c.EntryBeeps) << c.Name;
        const std::string after = dir.Read("HAPPOINT.dat");
        const std::size_t added = c.PageAddUpdates;
        ASSERT_GE(after.size(), (added + 1) * RecordSize) << c.Name;
        EXPECT_EQ(after[added * RecordSize + BodyStart], 'N') << c.Name;
        EXPECT_EQ(after.size(), std::max(file.size(), (added + 1) * RecordSize)) << c.Name;

        TempDir tool;
        ASSERT_EQ(mkdir(tool.File("data").c_str(), 0700), 0);
        tool.Write("data/HAPPOINT.dat", file);
        const DataRun today = RunData(tool, "today --date 1993-01-05", "LC_ALL=C");
        if (c.Today == nullptr) {
            EXPECT_EQ(today.ExitCode, 1) << c.Name << today.Out << today.Err;
            EXPECT_EQ(today.Out, "") << c.Name;
        } else {
            EXPECT_EQ(today.Out, std::string("Tue 5 Jan 1993\nAppointments:\n  ") + c.Today + "\n")
                << c.Name << today.Err;
        }
    }
}
