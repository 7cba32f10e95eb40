#include "storage/ScreenRecordFile.h"
#include "InTempDir.h"
#include "host/Faults.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/NoteFileInternal.h"
#include "storage/PhoneFile.h"
#include "storage/PhoneFileInternal.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// One kind of record file through the names its screens call it by.
struct Kind {
    const char* Word; // as in "OpenNoteFile"
    uint32_t Size;
    uint16_t (*Open)(std::string_view);
    void (*Create)(std::string_view);
    void (*Close)();
    void (*Read)(int64_t);
    void (*Write)(int64_t);
    int64_t (*Append)();
    void (*Complete)(std::string_view, int64_t);
    const char* (*Buffer)();
    DosFile& Handle;
};

const Kind Notes = {.Word = "Note",
                    .Size = NoteRecordSize,
                    .Open = OpenNoteFile,
                    .Create = CreateNoteFile,
                    .Close = CloseNoteFile,
                    .Read = ReadNoteRecord,
                    .Write = WriteNoteRecord,
                    .Append = AppendNoteRecord,
                    .Complete = CompleteNoteFile,
                    .Buffer = [] { return reinterpret_cast<const char*>(&NoteBuffer); },
                    .Handle = NoteFile};
const Kind Phones = {.Word = "Phone",
                     .Size = PhoneRecordSize,
                     .Open = OpenPhoneFile,
                     .Create = CreatePhoneFile,
                     .Close = ClosePhoneFile,
                     .Read = ReadPhoneRecord,
                     .Write = WritePhoneRecord,
                     .Append = AppendPhoneRecord,
                     .Complete = CompletePhoneFile,
                     .Buffer = [] { return reinterpret_cast<const char*>(&PhoneBuffer); },
                     .Handle = PhoneFile};
const Kind* const Kinds[] = {&Notes, &Phones};

// A record whose first text is name, the rest zeros.
std::string Record(const Kind& kind, const std::string& name) {
    std::string bytes(kind.Size, '\0');
    bytes[0] = static_cast<char>(name.size());
    bytes.replace(1, name.size(), name);
    return bytes;
}

// The stat calls the file layer makes for step.
uint64_t StatsOf(const std::function<void(DosFile&)>& step) {
    DosFile probe;
    const uint64_t before = FaultCount(FaultKind::Stat);
    step(probe);
    const uint64_t stats = FaultCount(FaultKind::Stat) - before;
    (void)DosClose(probe); // only opened or created empty
    return stats;
}

// The stat calls an open of name makes before the file is open, and a create before the new
// file is there.
int StatsOfAnOpen(const char* name) {
    return static_cast<int>(
        StatsOf([name](DosFile& file) { EXPECT_EQ(DosOpen(file, name), DosOk); }));
}
int StatsOfACreate() {
    return static_cast<int>(
        StatsOf([](DosFile& file) { EXPECT_EQ(DosCreate(file, "probe.dat"), DosOk); }));
}

class ScreenRecordFileTest : public InTempDir {
  protected:
    void TearDown() override {
        ClearFaults();
        for (const Kind* kind : Kinds)
            if (IsOpen(kind->Handle)) kind->Close();
        InTempDir::TearDown();
    }
};

// What a halting operation stops the program over, and the name its report gives.
struct Halt {
    const char* Operation; // the word around the kind's: Open + Note + File
    const char* Suffix;
    int Code;
    std::function<void(const Kind&, int openStats)> Run;
};

} // namespace

// Each kind's report names its own operation, so a stop over the phone book never points at
// the notes.
TEST_F(ScreenRecordFileTest, EveryHaltingStopNamesTheOperationOfItsKind) {
    const Halt halts[] = {
        {"Open", "File", DosAccessDenied,
         [](const Kind& kind, int openStats) {
             ArmFault(FaultKind::Stat, openStats + 1, EIO); // the size of the file opened
             kind.Open("r.dat");
         }},
        {"Create", "File", DosAccessDenied,
         [](const Kind& kind, int) {
             ArmFault(FaultKind::Open, 1, EIO);
             kind.Create("new.dat");
         }},
        {"Write", "Record", DosFileNotOpen,
         [](const Kind& kind, int) {
             kind.Open("missing.dat");
             kind.Write(0);
         }},
        {"Append", "Record", DosFileNotOpen,
         [](const Kind& kind, int) {
             kind.Open("missing.dat");
             kind.Append();
         }},
        {"Complete", "File", DosAccessDenied,
         [](const Kind& kind, int openStats) {
             ArmFault(FaultKind::Stat, openStats + 2, EIO); // past the open's size: its own
             kind.Complete("r.dat", 3);
         }},
    };
    for (const Kind* kind : Kinds) {
        Dir.Write("r.dat", Record(*kind, "Ann"));
        const int openStats = StatsOfAnOpen("r.dat");
        for (const Halt& halt : halts) {
            const std::string where = std::string(halt.Operation) + kind->Word + halt.Suffix;
            EXPECT_EXIT(halt.Run(*kind, openStats), ::testing::ExitedWithCode(halt.Code),
                        "at " + where + ":")
                << where;
        }
    }
}

// Where the kinds part: a plain read of a record cut short keeps what arrived of a note page
// but leaves the phone buffer as it was, and only a new phone book is sized at its creation,
// halting.
TEST_F(ScreenRecordFileTest, TheKindsPartOnAShortReadAndOnSizingANewFile) {
    struct Case {
        const Kind& Of;
        const char* FrontAfterShortRead;
        bool CreateSizes;
    };
    const Case cases[] = {{Notes, "\003xyz", false}, {Phones, "\003Ann", true}};
    const int createStats = StatsOfACreate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Of.Word);
        Dir.Write("r.dat", Record(c.Of, "Ann") + "\003xyz");
        ASSERT_EQ(c.Of.Open("r.dat"), 0);
        c.Of.Read(0);
        EXPECT_EQ(IoStatus(), 0);
        c.Of.Read(1);
        EXPECT_EQ(IoStatus(), DosReadPastEnd);
        EXPECT_EQ(std::string(c.Of.Buffer(), 4), c.FrontAfterShortRead);
        c.Of.Close();

        const auto create = [&c, createStats] {
            ArmFault(FaultKind::Stat, createStats + 1, EIO);
            c.Of.Create("new.dat");
            c.Of.Close();
            ClearFaults();
            std::exit(IoStatus());
        };
        const std::string where = std::string("at Create") + c.Of.Word + "File:";
        if (c.CreateSizes)
            EXPECT_EXIT(create(), ::testing::ExitedWithCode(DosAccessDenied), where);
        else
            EXPECT_EXIT(create(), ::testing::ExitedWithCode(0), "");
    }
}
