// The communications manager: line settings as termios bits, and ports on a pseudo-terminal.
#include "Headless.h"
#include "PseudoModem.h"
#include "backends/posix/Posix.h"
#include "host/Host.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Starts from all-zero settings so that the later checks see only raw mode and what
// ApplyLineParameter changed. cfmakeraw leaves eight data bits and no parity, so a test for fewer
// bits also has to see the old size cleared.
termios Blank() {
    termios settings{};
    cfmakeraw(&settings);
    return settings;
}

// Parameters go by number: 1 is the speed, 2 the parity, 3 the data bits, 4 the stop bits. The
// data bits value is the bit count less five, so 0 gives CS5 and 3 gives CS8; 4 is the first value
// refused.
TEST(LineSettings, DataBits) {
    const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    for (uint8_t value = 0; value < 4; ++value) {
        termios settings = Blank();
        ASSERT_TRUE(ApplyLineParameter(settings, 3, value));
        EXPECT_EQ(settings.c_cflag & CSIZE, sizes[value]);
        // 9 is no valid value here, so a LineParameterOf that returned true without storing a
        // result would fail the comparison.
        uint8_t back = 9;
        ASSERT_TRUE(LineParameterOf(settings, 3, back));
        EXPECT_EQ(back, value);
    }
    termios settings = Blank();
    EXPECT_FALSE(ApplyLineParameter(settings, 3, 4));
}

TEST(LineSettings, Parity) {
    struct Case {
        uint8_t Value;
        tcflag_t Set;
    };
    // CMSPAR makes the parity bit constant: with PARODD it is always one (mark, value 3), without
    // it always zero (space, value 4).
    const Case cases[] = {{0, 0},
                          {1, PARENB | PARODD},
                          {2, PARENB},
                          {3, PARENB | PARODD | CMSPAR},
                          {4, PARENB | CMSPAR}};
    for (const Case& c : cases) {
        termios settings = Blank();
        settings.c_cflag |= PARENB | PARODD | CMSPAR; // whatever was there goes
        ASSERT_TRUE(ApplyLineParameter(settings, 2, c.Value));
        EXPECT_EQ(settings.c_cflag & (PARENB | PARODD | CMSPAR), c.Set) << int(c.Value);
        uint8_t back = 9;
        ASSERT_TRUE(LineParameterOf(settings, 2, back));
        EXPECT_EQ(back, c.Value);
    }
    termios settings = Blank();
    EXPECT_FALSE(ApplyLineParameter(settings, 2, 5));
}

TEST(LineSettings, StopBitsAndSpeed) {
    termios settings = Blank();
    // The bit is set before it is cleared: on blank settings CSTOPB is already off, and a 0 that
    // did nothing would pass.
    ASSERT_TRUE(ApplyLineParameter(settings, 4, 1));
    EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
    ASSERT_TRUE(ApplyLineParameter(settings, 4, 0));
    EXPECT_EQ(settings.c_cflag & CSTOPB, 0u);
    EXPECT_FALSE(ApplyLineParameter(settings, 4, 2));

    // The speed's value is an index into this table, so 4 means 1200 baud; one call has to set
    // both directions.
    const speed_t speeds[9] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600, B19200};
    for (uint8_t index = 0; index < 9; ++index) {
        ASSERT_TRUE(ApplyLineParameter(settings, 1, index));
        EXPECT_EQ(cfgetospeed(&settings), speeds[index]);
        EXPECT_EQ(cfgetispeed(&settings), speeds[index]);
        uint8_t back = 99;
        ASSERT_TRUE(LineParameterOf(settings, 1, back));
        EXPECT_EQ(back, index);
    }
    EXPECT_FALSE(ApplyLineParameter(settings, 1, 9));
    EXPECT_FALSE(ApplyLineParameter(settings, 5, 0));
    // Speeds outside the table can be read back though never set through it: they come back as the
    // nearest end, 8 for 38400 and 0 for 50.
    cfsetospeed(&settings, B38400);
    uint8_t back = 0;
    ASSERT_TRUE(LineParameterOf(settings, 1, back));
    EXPECT_EQ(back, 8); // faster than the table: its top speed
    cfsetospeed(&settings, B50);
    ASSERT_TRUE(LineParameterOf(settings, 1, back));
    EXPECT_EQ(back, 0);
}

// Room for the largest queues asked for below, 2000 bytes in and 128 out. The tests share it, one
// open port at a time.
uint8_t Buffer[2128];

TEST(CommManager, PortOnAPseudoTerminal) {
    StartCommManager();
    PseudoModem modem;
    ASSERT_FALSE(modem.SlavePath.empty());
    ASSERT_EQ(CommOpen(1, 2000, 128, 4, 0x3F8, Buffer), CommSuccess);
    // A second open is refused and leaves the first in place: the calls after it still work on the
    // port.
    EXPECT_EQ(CommOpen(1, 2000, 128, 4, 0x3F8, Buffer), CommPortInUse);
    uint16_t* address = nullptr;
    EXPECT_EQ(CommStatusWordAddress(1, address), CommSuccess);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(CommSetParameter(1, 1, 4), CommSuccess);
    EXPECT_EQ(CommSetParameter(1, 2, 0), CommSuccess);
    EXPECT_EQ(CommSetParameter(1, 3, 3), CommSuccess);
    EXPECT_EQ(CommSetParameter(1, 4, 1), CommSuccess);
    // A refused value must leave the speed alone, so the read after it still finds index 4.
    EXPECT_EQ(CommSetParameter(1, 1, 9), CommBadParameter);
    uint8_t value = 0;
    EXPECT_EQ(CommGetParameter(1, 1, value), CommSuccess);
    EXPECT_EQ(value, 4);
    // The master side reads the slave's settings.
    termios seen{};
    ASSERT_EQ(tcgetattr(modem.Master, &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B1200));
    EXPECT_NE(seen.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(seen.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // No numbered parameter covers these two bits. CLOCAL lets the port work without a carrier
    // signal, and HUPCL drops the line at the last close, which ends a call.
    EXPECT_NE(seen.c_cflag & CLOCAL, 0u);
    EXPECT_NE(seen.c_cflag & HUPCL, 0u);
    EXPECT_EQ(seen.c_oflag & OPOST, 0u); // raw: CR goes out as CR

    EXPECT_EQ(CommDiscardInput(1), CommSuccess);
    uint16_t taken = 0;
    const uint8_t text[] = {'A', 'T', '\r', '\n'};
    EXPECT_EQ(CommWriteBlock(1, text, 4, taken), CommSuccess);
    EXPECT_EQ(taken, 4);
    EXPECT_EQ(modem.Received(), "AT\r\n");
    // Checked on both sides of the close, so the hang-up can only come from CommClose.
    EXPECT_FALSE(modem.HungUp());
    EXPECT_EQ(CommClose(1), CommSuccess);
    EXPECT_TRUE(modem.HungUp());
    EXPECT_EQ(CommClose(1), CommPortNotOpen);
}

// A device that had flow control on, hardware or software, has it off once the port opens:
// with CTS low, every byte and the close would wait for it.
TEST(CommManager, OpeningAPortTurnsFlowControlOff) {
    StartCommManager();
    PseudoModem modem;
    ASSERT_FALSE(modem.SlavePath.empty());
    termios before{};
    ASSERT_EQ(tcgetattr(modem.Master, &before), 0);
    before.c_cflag |= CRTSCTS;
    before.c_iflag |= IXON | IXOFF | IXANY;
    ASSERT_EQ(tcsetattr(modem.Master, TCSANOW, &before), 0);
    // tcsetattr reports success when it could make even one of the changes, so the settings are
    // read back to make sure CRTSCTS really was on before the open.
    ASSERT_EQ(tcgetattr(modem.Master, &before), 0);
    ASSERT_NE(before.c_cflag & CRTSCTS, 0u) << "the pseudo-terminal keeps CRTSCTS";
    ASSERT_EQ(CommOpen(1, 2000, 128, 4, 0x3F8, Buffer), CommSuccess);
    termios seen{};
    ASSERT_EQ(tcgetattr(modem.Master, &seen), 0);
    EXPECT_EQ(seen.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(seen.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(CommClose(1), CommSuccess);
}

TEST(CommManager, WriteTakesNoMoreThanTheOutputQueue) {
    PseudoModem modem;
    // The output queue holds 8 bytes, so of the 16 offered the first 8 go out. The call still
    // reports success: a caller learns of the rest only from the count taken.
    ASSERT_EQ(CommOpen(1, 16, 8, 4, 0x3F8, Buffer), CommSuccess);
    const std::string text = "0123456789ABCDEF";
    uint16_t taken = 0;
    EXPECT_EQ(CommWriteBlock(1, reinterpret_cast<const uint8_t*>(text.data()), 16, taken),
              CommSuccess);
    EXPECT_EQ(taken, 8);
    EXPECT_EQ(modem.Received(), "01234567");
    EXPECT_EQ(CommClose(1), CommSuccess);
}

// Each open of a file standing in for COM1 adds to it: two dials leave both commands.
TEST(CommManager, PlainFileKeepsEveryCommand) {
    TempDir dir;
    dir.Write("com1.txt", "old\n");
    setenv("PAPERLANTERN_COM1", dir.File("com1.txt").c_str(), 1);
    const std::string first = "ATDT555-123\r", second = "ATDT12\r";
    uint16_t taken = 0;
    for (const std::string& command : {first, second}) {
        ASSERT_EQ(CommOpen(1, 2000, 128, 4, 0x3F8, Buffer), CommSuccess);
        // A plain file has no line settings, yet setting the speed has to succeed, so dialling
        // runs the same steps as on a device.
        EXPECT_EQ(CommSetParameter(1, 1, 4), CommSuccess);
        EXPECT_EQ(CommWriteBlock(1, reinterpret_cast<const uint8_t*>(command.data()),
                                 static_cast<uint16_t>(command.size()), taken),
                  CommSuccess);
        EXPECT_EQ(taken, command.size());
        EXPECT_EQ(CommClose(1), CommSuccess);
    }
    // The environment belongs to the whole process; left set, it would point later opens of port 1
    // at this test's file.
    unsetenv("PAPERLANTERN_COM1");
    EXPECT_EQ(dir.Read("com1.txt"), "old\n" + first + second);
}

TEST(CommManager, Failures) {
    uint8_t value = 0;
    // Starts non-zero so that the 0 expected after the refused write shows that the call itself
    // cleared it.
    uint16_t taken = 7;
    uint16_t* address = nullptr;
    // Ports run from 1 to 4. A number outside that gives CommNoSuchPort, even from CommClose,
    // while a valid port that is not open gives CommPortNotOpen.
    EXPECT_EQ(CommOpen(0, 2000, 128, 4, 0x3F8, Buffer), CommNoSuchPort);
    EXPECT_EQ(CommOpen(5, 2000, 128, 4, 0x3F8, Buffer), CommNoSuchPort);
    EXPECT_EQ(CommSetParameter(2, 1, 4), CommPortNotOpen);
    EXPECT_EQ(CommGetParameter(2, 1, value), CommPortNotOpen);
    EXPECT_EQ(CommWriteBlock(2, Buffer, 3, taken), CommPortNotOpen);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(CommStatusWordAddress(2, address), CommPortNotOpen);
    EXPECT_EQ(CommDiscardInput(-1), CommNoSuchPort);
    EXPECT_EQ(CommClose(9), CommNoSuchPort);
    setenv("PAPERLANTERN_COM2", "/nonexistent/ttyS1", 1);
    EXPECT_EQ(CommOpen(2, 2000, 128, 3, 0x2F8, Buffer), CommNoDevice);
    // The failed open must not leave the port marked as open, or a later open would find it in
    // use.
    EXPECT_EQ(CommClose(2), CommPortNotOpen);
    unsetenv("PAPERLANTERN_COM2");
}

} // namespace
