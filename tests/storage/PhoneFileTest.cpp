/*
 * Checks the phone book file at the level of its bytes: record layout, counting, reading,
 * appending, and the behaviour on part records, damaged lengths and a missing file. A test writes
 * raw bytes into its temporary directory, opens them and works through the global PhoneFile,
 * PhoneBuffer and PhoneCount. Errors collect in a pending status that IoStatus reports, so the
 * order of calls matters.
 */
#include "storage/PhoneFile.h"
#include "InTempDir.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFileInternal.h"

#include <gtest/gtest.h>

namespace {

class PhoneFileTest : public InTempDir {
  protected:
    void TearDown() override {
        // The handle is global, so a file left open would carry over into the next test.
        if (IsOpen(PhoneFile)) ClosePhoneFile();
        InTempDir::TearDown();
    }

    // The empty braces zero the other fields, so the bytes are the same on each call.
    static std::string Entry(const std::string& name) {
        PhoneRecord record{};
        SetText(record.Name, name);
        return std::string(reinterpret_cast<const char*>(&record), sizeof record);
    }
};

} // namespace

TEST_F(PhoneFileTest, FieldsStandAtTheirOffsets) {
    PhoneRecord record{};
    const auto* base = reinterpret_cast<const uint8_t*>(&record);
    // A text field is a length byte plus its capacity: 1 + 80 = 81. Zip follows five of them
    // (405), the note lines six (486), and the sixth note line stands at 486 + 5 * 71 = 841.
    // Existing files depend on these offsets.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record.Phone) - base, 81);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record.Zip) - base, 405);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record.NoteLines[0]) - base, 486);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&record.NoteLines[5]) - base, 841);
}

TEST_F(PhoneFileTest, CountsWholeRecordsAndReadingAtTheEndLeavesTheBuffer) {
    Dir.Write(PhoneFileName, Entry("Ann") + Entry("Bob") + "x");
    OpenPhoneFile(PhoneFileName);
    CountPhoneRecords();
    EXPECT_EQ(PhoneCount, 2);
    ReadPhoneRecord(1);
    EXPECT_EQ(IoStatus(), 0);
    // Records count from 0, so this index is where the one-byte fragment lies; that byte must not
    // reach the buffer.
    ReadPhoneRecord(PhoneCount);
    EXPECT_EQ(IoStatus(), 100);
    EXPECT_EQ(TextOf(PhoneBuffer.Name), "Bob");
}

// A fragment at the end may be all that is left of an entry: an append goes after it, and
// the record it was part of is read as far as it goes.
TEST_F(PhoneFileTest, AppendKeepsAFragmentAndAnUpdateReadTellsItApart) {
    Dir.Write(PhoneFileName, Entry("Ann") + "\x03xyz");
    OpenPhoneFile(PhoneFileName);
    SetText(PhoneBuffer.Name, "Cy");
    // The fragment is filled up with zeros to become record 1, so the new entry gets index 2.
    EXPECT_EQ(AppendPhoneRecord(), 2);
    CountPhoneRecords();
    EXPECT_EQ(PhoneCount, 3);
    WritePhoneRecord(PhoneCount);
    std::string bytes = Dir.Read(PhoneFileName);
    ASSERT_EQ(bytes.size(), 4u * PhoneRecordSize);
    EXPECT_EQ(bytes.substr(PhoneRecordSize, 4), "\x03xyz");
    EXPECT_EQ(bytes.substr(PhoneRecordSize + 4, PhoneRecordSize - 4),
              std::string(PhoneRecordSize - 4, '\0'));
    EXPECT_EQ(bytes.substr(2 * PhoneRecordSize + 1, 2), "Cy");

    Dir.Write(PhoneFileName, Entry("Ann") + "\x03xyz");
    OpenPhoneFile(PhoneFileName);
    SetText(PhoneBuffer.Phone, "stale");
    EXPECT_EQ(ReadPhoneRecordForUpdate(0), RecordState::Read);
    EXPECT_EQ(TextOf(PhoneBuffer.Name), "Ann");
    EXPECT_EQ(ReadPhoneRecordForUpdate(1), RecordState::Unreadable);
    EXPECT_EQ(TextOf(PhoneBuffer.Name), "xyz");
    EXPECT_EQ(ReadPhoneRecordForUpdate(2), RecordState::Missing);
    EXPECT_EQ(TextOf(PhoneBuffer.Name), "");
    // Unreadable and Missing are told by the return value alone; no error stays pending to stop a
    // later write.
    EXPECT_EQ(PendingIoError, 0);
}

TEST_F(PhoneFileTest, AFailedOpenIsNoticedAtTheNextOperation) {
    NoteIoError(100);
    OpenPhoneFile(PhoneFileName); // missing: its own status and the old error are consumed
    EXPECT_EQ(PendingIoError, 0);
    CountPhoneRecords();
    EXPECT_EQ(PhoneCount, 0);
    EXPECT_EQ(IoStatus(), 103);
    // The append halts the program, so gtest runs it in a child process and checks the exit code
    // there.
    EXPECT_EXIT(
        {
            OpenPhoneFile(PhoneFileName);
            AppendPhoneRecord();
        },
        ::testing::ExitedWithCode(103), "");
}

TEST_F(PhoneFileTest, ADamagedLengthReadsAsTheCapacity) {
    std::string bytes = Entry("Ann");
    bytes[0] = static_cast<char>(250);
    // Byte 486 is the length of the first note line, which holds 70 characters.
    bytes[486] = static_cast<char>(90);
    Dir.Write(PhoneFileName, bytes);
    OpenPhoneFile(PhoneFileName);
    ReadPhoneRecord(0);
    EXPECT_EQ(TextOf(PhoneBuffer.Name).size(), 80u);
    EXPECT_EQ(TextOf(PhoneBuffer.NoteLines[0]).size(), 70u);
}
