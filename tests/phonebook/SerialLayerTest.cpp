// The serial layer: the tick arithmetic, the pause, and the calls over a pseudo-terminal.
#include "phonebook/serial/SerialLayer.h"
#include "PseudoModem.h"
#include "backends/headless/HeadlessState.h"
#include "pc/Clock.h"
#include "phonebook/serial/SerialLayerInternal.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// Checks the timer-tick arithmetic by itself, then the port calls over a pseudo-terminal. A day
// has 1573040 ticks, and a count below the start means midnight has passed: from 1573030 to 9 is
// 10 + 9 = 19. The port tests start serial support first and close open ports afterwards; those
// that open a port create a PseudoModem beforehand. Calls answer with a code, 0 for success.
TEST(SerialTicks, ElapsedWithinADayAndAcrossMidnight) {
    EXPECT_EQ(ElapsedTicks(100, 100), 0u);
    EXPECT_EQ(ElapsedTicks(100, 119), 19u);
    EXPECT_EQ(ElapsedTicks(1573030, 9), 19u); // midnight passed: 10 before, 9 after
    EXPECT_EQ(ElapsedTicks(1573039, 0), 1u);
    EXPECT_EQ(ElapsedTicks(0, 1573039), 1573039u);
}

// 19 ticks is just over a second at about 18.2 ticks a second.
TEST(SerialTicks, PauseIsTheLeastAtEverySpeed) {
    for (uint16_t rate : {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200})
        EXPECT_EQ(PacingPause(rate), 19) << rate;
    EXPECT_EQ(PacingPause(0), 19); // no division by a zero speed
}

// The clock is set to ten o'clock to keep midnight out of the way; two extra ticks are tolerated.
TEST(SerialTicks, WaitTicksSleepsOnTheClock) {
    ScriptEvent time;
    time.Hour = 10;
    ApplyTime(time);
    uint32_t start = TimerTicks();
    WaitTicks(19);
    uint32_t elapsed = ElapsedTicks(start, TimerTicks());
    EXPECT_GE(elapsed, 19u);
    EXPECT_LE(elapsed, 21u);
}

// About 18 ticks remain at 23:59:59, so a wait of 40 must cross midnight.
TEST(SerialTicks, WaitTicksAcrossMidnight) {
    ScriptEvent time;
    time.Hour = 23;
    time.Minute = 59;
    time.Second = 59;
    ApplyTime(time);
    uint32_t start = TimerTicks();
    WaitTicks(40);
    uint32_t now = TimerTicks();
    EXPECT_LT(now, start); // the count started again at midnight
    EXPECT_GE(ElapsedTicks(start, now), 40u);
    EXPECT_LE(ElapsedTicks(start, now), 42u);
}

// Holds both queues at the usual sizes, 2000 + 128 bytes.
uint8_t Buffer[2128];

class SerialLayer : public ::testing::Test {
  protected:
    void SetUp() override { StartSerialSupport(); }
    // Closes a port that a failed test left open, so the next test can open it.
    void TearDown() override { CloseOpenPorts(); }
};

TEST_F(SerialLayer, StartUpState) {
    EXPECT_EQ(CommInterrupt, 0x66);
    const uint16_t rates[9] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(BaudRates[i], rates[i]);
    for (uint16_t* address : OpenPorts) EXPECT_EQ(address, nullptr);
}

// Ports count from 1 but OpenPorts from 0, so port 1 is slot 0. A refused second open must leave
// that slot filled.
TEST_F(SerialLayer, OpenRecordsThePortAndCloseForgetsIt) {
    PseudoModem modem;
    ASSERT_EQ(OpenPort(1, 2000, 128, 4, 0x3F8, Buffer), 0);
    EXPECT_NE(OpenPorts[0], nullptr);
    EXPECT_EQ(OpenPort(1, 2000, 128, 4, 0x3F8, Buffer), 4); // open already
    EXPECT_NE(OpenPorts[0], nullptr);
    EXPECT_EQ(SetLineParameter(1, 1, 4), 0);
    uint8_t index = 0;
    EXPECT_EQ(GetLineParameter(1, 1, index), 0);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(FlushInput(1), 0);
    EXPECT_EQ(ClosePort(1), 0);
    EXPECT_EQ(OpenPorts[0], nullptr);
    EXPECT_EQ(ClosePort(1), 3);
}

// POLLHUP on the master side shows that the port's descriptor was really closed, not just
// forgotten.
TEST_F(SerialLayer, CloseOpenPortsClosesWhatIsOpen) {
    PseudoModem modem;
    ASSERT_EQ(OpenPort(1, 2000, 128, 4, 0x3F8, Buffer), 0);
    CloseOpenPorts();
    EXPECT_EQ(OpenPorts[0], nullptr);
    pollfd waiting{modem.Master, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 100), 1);
    EXPECT_NE(waiting.revents & POLLHUP, 0);
}

// The command gets AT in front and a carriage return behind. 39 characters is the longest
// accepted; 40 gives 42 and sends nothing.
TEST_F(SerialLayer, ModemCommand) {
    PseudoModem modem;
    ASSERT_EQ(OpenPort(1, 2000, 128, 4, 0x3F8, Buffer), 0);
    EXPECT_EQ(ModemCommand(1, "DT555-123"), 0);
    EXPECT_EQ(modem.Received(), "ATDT555-123\r");
    EXPECT_EQ(ModemCommand(1, std::string(39, '1')), 0);
    EXPECT_EQ(modem.Received(), "AT" + std::string(39, '1') + "\r");
    EXPECT_EQ(ModemCommand(1, std::string(40, '1')), 42);
    EXPECT_EQ(modem.Received(), "");
    EXPECT_EQ(ClosePort(1), 0);
}

// The two numbers after the text are first and last positions, counted from 1: 2 to 5 of xATZ\ry
// sends ATZ\r. A reversed range gives 20 even while the port is closed and sets made to 0, whereas
// a closed port alone leaves made untouched.
TEST_F(SerialLayer, SendBlockPartsAndFailures) {
    PseudoModem modem;
    int made = 9;
    EXPECT_EQ(SendBlock(1, "ATZ\r", 1, 4, 3, made), 3); // not open: nothing sent
    EXPECT_EQ(made, 9);
    EXPECT_EQ(SendBlock(1, "ATZ\r", 3, 2, 3, made), 20);
    EXPECT_EQ(made, 0);
    ASSERT_EQ(OpenPort(1, 2000, 128, 4, 0x3F8, Buffer), 0);
    EXPECT_EQ(SendBlock(1, "xATZ\ry", 2, 5, 3, made), 0);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(modem.Received(), "ATZ\r");
    EXPECT_EQ(SendBlock(1, "AB", 1, 50, 3, made), 0); // never past the text
    EXPECT_EQ(modem.Received(), "AB");
    EXPECT_EQ(ClosePort(1), 0);
}

// The send queue holds 4 bytes, so ten bytes need exactly the three attempts allowed.
TEST_F(SerialLayer, BlockLongerThanTheQueueGoesInAttempts) {
    PseudoModem modem;
    ASSERT_EQ(OpenPort(1, 16, 4, 4, 0x3F8, Buffer), 0);
    ScriptEvent time;
    time.Hour = 12;
    ApplyTime(time);
    uint32_t start = TimerTicks();
    int made = 0;
    EXPECT_EQ(SendBlock(1, "0123456789", 1, 10, 3, made), 0);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(modem.Received(), "0123456789");         // 4, 4 and 2 bytes
    EXPECT_GE(ElapsedTicks(start, TimerTicks()), 38u); // two pauses of 19 ticks
    EXPECT_EQ(ClosePort(1), 0);
}

// Ports 0 and 7 do not exist and give 2; port 3 exists but is not open, which gives 3. A failed
// write still sets taken to 0.
TEST_F(SerialLayer, NoSuchPort) {
    uint16_t taken = 5;
    EXPECT_EQ(OpenPort(0, 2000, 128, 4, 0x3F8, Buffer), 2);
    EXPECT_EQ(WritePort(7, 3, "abc", taken), 2);
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(ModemCommand(3, "DT1"), 3);
}

} // namespace
