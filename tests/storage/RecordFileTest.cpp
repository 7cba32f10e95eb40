#include "storage/RecordFile.h"
#include "InTempDir.h"
#include "host/Faults.h"
#include "host/Host.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr std::size_t Size = 1582; // a note record
constexpr int Count = 100;         // records: several read-aheads' worth

// Record n is its number's low byte, repeated.
std::string Records(int count) {
    std::string bytes;
    for (int n = 0; n < count; ++n) bytes += std::string(Size, static_cast<char>(n));
    return bytes;
}

bool HoldsRecord(const uint8_t* data, int n) {
    for (std::size_t i = 0; i < Size; ++i)
        if (data[i] != static_cast<uint8_t>(n)) return false;
    return true;
}

class RecordFileTest : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        Dir.Write("r.dat", Records(Count));
    }
    void TearDown() override {
        ClearFaults();
        (void)DosClose(File); // only read
        InTempDir::TearDown();
    }

    // Reads record n with DosRead; true when it arrived whole and right.
    bool ReadRecord(int n) {
        uint8_t data[Size];
        std::size_t got = 0;
        return DosSeek(File, static_cast<uint64_t>(n) * Size) == DosOk &&
               DosRead(File, data, Size, got) == DosOk && got == Size && HoldsRecord(data, n);
    }

    DosFile File;
};

} // namespace

// A record read on its own reads that record and nothing more; the read after it, where it
// ended, is a scan and reads ahead; a jump elsewhere is on its own again.
TEST_F(RecordFileTest, ReadsAheadOnlyForAReadWhereTheLastEnded) {
    ASSERT_EQ(DosOpen(File, "r.dat"), DosOk);
    ASSERT_TRUE(ReadRecord(50));
    EXPECT_TRUE(File.Buffer.empty());
    ASSERT_TRUE(ReadRecord(51));
    EXPECT_GT(File.Buffer.size(), 4 * Size);
    ASSERT_TRUE(ReadRecord(52)); // from the read-ahead
    ASSERT_TRUE(ReadRecord(10));
    EXPECT_TRUE(File.Buffer.empty());
    for (int n = 11; n < Count; ++n) ASSERT_TRUE(ReadRecord(n)) << n;
}

TEST_F(RecordFileTest, TheFirstReadAfterTheOpenIsOnItsOwn) {
    ASSERT_EQ(DosOpen(File, "r.dat"), DosOk);
    ASSERT_TRUE(ReadRecord(0));
    EXPECT_TRUE(File.Buffer.empty());
}

// Every record of the scan arrives whole, those across a read-ahead's end too.
TEST_F(RecordFileTest, AScanLendsEveryRecordWhole) {
    RecordScan scan("R.DAT", Size);
    ASSERT_TRUE(scan.Opened());
    EXPECT_EQ(scan.Records(), Count);
    for (int n = 0; n < Count; ++n) {
        const uint8_t* data = scan.Read(n);
        ASSERT_NE(data, nullptr) << n;
        ASSERT_TRUE(HoldsRecord(data, n)) << n;
    }
    EXPECT_EQ(scan.Read(Count), nullptr);
    EXPECT_EQ(scan.Read(-1), nullptr);
}

// A part record at the end is no record, and a file that is not there gives none.
TEST_F(RecordFileTest, AScanTakesOnlyWholeRecords) {
    Dir.Write("part.dat", Records(2) + "xyz");
    RecordScan part("part.dat", Size);
    EXPECT_EQ(part.Records(), 2);
    EXPECT_NE(part.Read(1), nullptr);
    EXPECT_EQ(part.Read(2), nullptr);
    RecordScan missing("missing.dat", Size);
    EXPECT_FALSE(missing.Opened());
    EXPECT_EQ(missing.Records(), 0);
    EXPECT_EQ(missing.Read(0), nullptr);
}

// A read that fails fails the one record that needed it; the scan reads on past it.
TEST_F(RecordFileTest, AFailedReadLosesOneRecordOfTheScan) {
    RecordScan scan("r.dat", Size);
    ArmFault(FaultKind::Read, 2, EIO);
    int failed = 0;
    for (int n = 0; n < Count; ++n) {
        const uint8_t* data = scan.Read(n);
        if (data == nullptr)
            ++failed;
        else
            EXPECT_TRUE(HoldsRecord(data, n)) << n;
    }
    EXPECT_EQ(failed, 1);
}

// A file that is there but cannot be sized is no empty file: the scan says why it read none.
TEST_F(RecordFileTest, AScanOfAFileThatCannotBeSizedFails) {
    ArmFault(FaultKind::Stat, 2, EIO); // the first finds the name, the second sizes the file
    RecordScan scan("r.dat", Size);
    EXPECT_FALSE(scan.Opened());
    EXPECT_EQ(scan.Error(), DosAccessDenied);
    EXPECT_EQ(scan.Records(), 0);
    RecordScan missing("missing.dat", Size);
    EXPECT_EQ(missing.Error(), DosFileNotFound);
}

// The holes of a sparse file hold only empty records, which a scan passes over unread.
TEST_F(RecordFileTest, AScanPassesOverTheHolesOfASparseFile) {
    constexpr uint64_t Far = 1ull << 36; // 64 GB, of which only the last record is on the disk
    const std::string last(Size, 'x');
    const int64_t lastRecord = static_cast<int64_t>(Far / Size);
    {
        DosFile file;
        ASSERT_EQ(DosCreate(file, "sparse.dat"), DosOk);
        ASSERT_EQ(DosSeek(file, static_cast<uint64_t>(lastRecord) * Size), DosOk);
        ASSERT_EQ(DosWrite(file, last.data(), last.size()), DosOk);
        ASSERT_EQ(DosClose(file), DosOk);
    }
    Dir.Write("zeros.dat", Records(1) + std::string(Size, '\0'));
    RecordScan scan("sparse.dat", Size);
    ASSERT_EQ(scan.Records(), lastRecord + 1);
    const int64_t next = scan.NextWithData(0);
    // The file system tells its holes (a few records of the last block may precede the data),
    // or it does not, and every record is read as before.
    EXPECT_TRUE(next == 0 ||
                (next > lastRecord - 4096 / static_cast<int64_t>(Size) - 2 && next <= lastRecord))
        << next;
    if (next != 0) {
        EXPECT_EQ(scan.NextWithData(lastRecord), lastRecord);
        ASSERT_NE(scan.Read(lastRecord), nullptr);
        EXPECT_EQ(scan.Read(lastRecord)[0], 'x');
        EXPECT_EQ(scan.NextWithData(lastRecord + 1), lastRecord + 1);
    }
    // Records of zeros that are written out are data: nothing is passed over.
    RecordScan written("zeros.dat", Size);
    EXPECT_EQ(written.NextWithData(1), 1);
}

// The scan's open is one open of an existing file, as the record buffers' opens are.
TEST_F(RecordFileTest, AScanIsOneOpen) {
    ArmFault(FaultKind::Open, 1, EIO);
    RecordScan failed("r.dat", Size);
    EXPECT_FALSE(failed.Opened());
    RecordScan opened("r.dat", Size);
    EXPECT_TRUE(opened.Opened());
}
