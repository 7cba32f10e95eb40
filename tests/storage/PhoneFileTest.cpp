#include "storage/PhoneFile.h"
#include "InTempDir.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFileInternal.h"

#include <gtest/gtest.h>

namespace {

class PhoneFileTest : public InTempDir {
  protected:
    void TearDown() override {
        if (IsOpen(PhoneFile)) ClosePhoneFile();
        InTempDir::TearDown();
    }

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
    ReadPhoneRecord(PhoneCount);
    EXPECT_EQ(IoStatus(), 100);
    EXPECT_EQ(TextOf(PhoneBuffer.Name), "Bob");
}

TEST_F(PhoneFileTest, WritingRecordCountLengthensTheFileAndAppendReplacesAFragment) {
    Dir.Write(PhoneFileName, Entry("Ann") + "xyz");
    OpenPhoneFile(PhoneFileName);
    SetText(PhoneBuffer.Name, "Cy");
    AppendPhoneRecord();
    CountPhoneRecords();
    EXPECT_EQ(PhoneCount, 2);
    WritePhoneRecord(PhoneCount);
    ClosePhoneFile();
    std::string bytes = Dir.Read(PhoneFileName);
    ASSERT_EQ(bytes.size(), 3u * PhoneRecordSize);
    EXPECT_EQ(bytes[PhoneRecordSize], 2);
    EXPECT_EQ(bytes.substr(PhoneRecordSize + 1, 2), "Cy");
}

TEST_F(PhoneFileTest, AFailedOpenIsNoticedAtTheNextOperation) {
    NoteIoError(100);
    OpenPhoneFile(PhoneFileName); // missing: its own status and the old error are consumed
    EXPECT_EQ(PendingIoError, 0);
    CountPhoneRecords();
    EXPECT_EQ(PhoneCount, 0);
    EXPECT_EQ(IoStatus(), 103);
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
    bytes[486] = static_cast<char>(90);
    Dir.Write(PhoneFileName, bytes);
    OpenPhoneFile(PhoneFileName);
    ReadPhoneRecord(0);
    EXPECT_EQ(TextOf(PhoneBuffer.Name).size(), 80u);
    EXPECT_EQ(TextOf(PhoneBuffer.NoteLines[0]).size(), 70u);
}
