#include "storage/NoteFile.h"
#include "InTempDir.h"
#include "storage/IoStatus.h"
#include "storage/NoteFileInternal.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Runs each test inside its own temporary directory.
class NoteFileTest : public InTempDir {
  protected:
    void TearDown() override {
        if (IsOpen(NoteFile)) CloseNoteFile();
        InTempDir::TearDown();
    }

    static std::string Records(int count, int extra = 0) {
        std::string bytes;
        for (int i = 0; i < count; ++i) {
            std::string record(NoteRecordSize, '\0');
            record[0] = 1;
            record[1] = static_cast<char>('A' + i);
            bytes += record;
        }
        return bytes + std::string(static_cast<std::size_t>(extra), 'z');
    }
};

} // namespace

TEST_F(NoteFileTest, CountsWholeRecordsAndReadsPastTheEndAsError100) {
    Dir.Write("notes.dat", Records(3, 10));
    ASSERT_EQ(OpenNoteFile("notes.dat"), 0);
    CountNoteRecords();
    EXPECT_EQ(RecordCount, 3);
    ReadNoteRecord(2);
    EXPECT_EQ(IoStatus(), 0);
    EXPECT_EQ(TextOf(NoteBuffer.Title), "C");
    ReadNoteRecord(4);
    EXPECT_EQ(TextOf(NoteBuffer.Title), "C"); // unchanged
    EXPECT_EQ(IoStatus(), 100);
    ReadNoteRecord(3); // only the 10-byte fragment: the front of the buffer changes
    EXPECT_EQ(IoStatus(), 100);
    EXPECT_EQ(NoteBuffer.Title.Length, 'z');
    EXPECT_EQ(NoteBuffer.Body[0], 0);
}

TEST_F(NoteFileTest, AFailedOpenLeavesTheHandleClosed) {
    SetText(NoteBuffer.Title, "kept");
    EXPECT_EQ(OpenNoteFile("Hnote.dat"), 2);
    ReadNoteRecord(0);
    EXPECT_EQ(IoStatus(), 103);
    EXPECT_EQ(TextOf(NoteBuffer.Title), "kept");
    CountNoteRecords();
    EXPECT_EQ(RecordCount, 0);
    CloseNoteFile();
    EXPECT_EQ(IoStatus(), 103);
}

TEST_F(NoteFileTest, OpenDiscardsAPendingErrorAndNamesMatchWithoutCase) {
    Dir.Write("happoint.DAT", Records(2));
    NoteIoError(100);
    EXPECT_EQ(OpenNoteFile("HAPPOINT.dat"), 0);
    EXPECT_EQ(PendingIoError, 0);
    CreateNoteFile("HAPPOINT.DAT"); // truncates that same file
    CloseNoteFile();
    EXPECT_EQ(Dir.Read("happoint.DAT").size(), 0u);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(NoteFileTest, StaleTitleBytesAreWrittenBackByteForByte) {
    std::string bytes = Records(1);
    bytes[0] = 5;
    for (int i = 1; i <= 80; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    Dir.Write("j.dat", bytes);
    ASSERT_EQ(OpenNoteFile("j.dat"), 0);
    ReadNoteRecord(0);
    EXPECT_EQ(TextOf(NoteBuffer.Title), "bcdef");
    WriteNoteRecord(1);
    AppendNoteRecord();
    CloseNoteFile();
    std::string after = Dir.Read("j.dat");
    ASSERT_EQ(after.size(), 3u * NoteRecordSize);
    EXPECT_EQ(after.substr(NoteRecordSize, NoteRecordSize), bytes);
    EXPECT_EQ(after.substr(2 * NoteRecordSize), bytes);
}

TEST_F(NoteFileTest, ADamagedLengthByteReadsAsTheCapacity) {
    std::string bytes = Records(1);
    bytes[0] = static_cast<char>(200);
    Dir.Write("bad.dat", bytes);
    ASSERT_EQ(OpenNoteFile("bad.dat"), 0);
    ReadNoteRecord(0);
    EXPECT_EQ(TextOf(NoteBuffer.Title).size(), 80u);
}

TEST_F(NoteFileTest, OpeningASecondFileClosesTheFirst) {
    Dir.Write("a.dat", Records(1));
    Dir.Write("b.dat", Records(2));
    ASSERT_EQ(OpenNoteFile("a.dat"), 0);
    ASSERT_EQ(OpenNoteFile("b.dat"), 0);
    CountNoteRecords();
    EXPECT_EQ(RecordCount, 2);
}

// A fragment at the end may be all that is left of a page: an append goes after it and
// keeps every byte, and a read for an update shows it as far as it goes.
TEST_F(NoteFileTest, AppendKeepsAFragmentAndAnUpdateReadTellsItApart) {
    Dir.Write("j.dat", Records(2, 10));
    ASSERT_EQ(OpenNoteFile("j.dat"), 0);
    SetText(NoteBuffer.Title, "new");
    EXPECT_EQ(AppendNoteRecord(), 3);
    const std::string after = Dir.Read("j.dat");
    ASSERT_EQ(after.size(), 4u * NoteRecordSize);
    EXPECT_EQ(after.substr(0, 2 * NoteRecordSize + 10), Records(2, 10));
    EXPECT_EQ(after.substr(2 * NoteRecordSize + 10, NoteRecordSize - 10),
              std::string(NoteRecordSize - 10, '\0'));
    EXPECT_EQ(after.substr(3 * NoteRecordSize, 4), "\x03new");

    Dir.Write("j.dat", Records(2, 10));
    ASSERT_EQ(OpenNoteFile("j.dat"), 0);
    std::memset(NoteBuffer.Body, 'x', sizeof NoteBuffer.Body);
    EXPECT_EQ(ReadNoteRecordForUpdate(1), RecordState::Read);
    EXPECT_EQ(TextOf(NoteBuffer.Title), "B");
    EXPECT_EQ(ReadNoteRecordForUpdate(2), RecordState::Unreadable);
    EXPECT_EQ(NoteBuffer.Title.Length, 'z');
    EXPECT_EQ(NoteBuffer.Body[0], 0); // past the fragment the record is empty
    EXPECT_EQ(ReadNoteRecordForUpdate(3), RecordState::Missing);
    EXPECT_EQ(NoteBuffer.Title.Length, 0);
    EXPECT_EQ(PendingIoError, 0);
}

// A write that fails part way past the end (here a file-size limit, as a full disk would)
// stops the program and leaves the file as it was, not ending in part of a record.
TEST_F(NoteFileTest, AnAppendThatFailsPartWayLeavesTheFileAsItWas) {
    const std::string before = Records(2);
    Dir.Write("j.dat", before);
    EXPECT_EXIT(
        {
            rlimit limit{};
            limit.rlim_cur = before.size() + 100;
            limit.rlim_max = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &limit);
            OpenNoteFile("j.dat");
            AppendNoteRecord();
        },
        ::testing::ExitedWithCode(101), "");
    EXPECT_EQ(Dir.Read("j.dat"), before);
}

TEST_F(NoteFileTest, WritesAfterAFailedOpenStopTheProgram) {
    EXPECT_EXIT(
        {
            OpenNoteFile("missing.dat");
            WriteNoteRecord(0);
        },
        ::testing::ExitedWithCode(103), "");
    EXPECT_EXIT(
        {
            OpenNoteFile("missing.dat");
            AppendNoteRecord();
        },
        ::testing::ExitedWithCode(103), "");
    Dir.Write("c.dat", Records(1));
    EXPECT_EXIT(
        {
            OpenNoteFile("c.dat");
            ReadNoteRecord(5); // a silent error left pending stops the next halting operation
            WriteNoteRecord(0);
        },
        ::testing::ExitedWithCode(100), "");
}
