// Dialing: the command the modem gets, the port's settings, the box, and the port released.
#include "phonebook/serial/Dialing.h"
#include "Headless.h"
#include "PseudoModem.h"
#include "backends/headless/HeadlessState.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneFixture.h"
#include "phonebook/serial/DialingInternal.h"
#include "phonebook/serial/SerialLayer.h"
#include "phonebook/serial/SerialLayerInternal.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Dialing works on globals that outlive a test: the script, the configuration, the phone buffer
// and the framebuffer. SetUp puts them in a known state, with COM1 and tone dialing, and a test
// that needs another port or pulse dialing changes Config before it calls DialWith.
class Dialing : public ::testing::Test {
  protected:
    void SetUp() override {
        StartSerialSupport();
        Script.clear();
        Config.ComPort = 1;
        Config.DialType = 0;
        ClearPhoneBuffer();
        ClearFramebuffer();
    }
    void TearDown() override { Script.clear(); }

    // The box takes a key before Dial returns, so one has to be in the script beforehand. A failed
    // ASSERT leaves only this function, not the calling test.
    static void DialWith(const std::string& phone) {
        SetText(PhoneBuffer.Phone, phone);
        std::string error;
        ASSERT_TRUE(LoadScript("key a\n", error)) << error;
        Dial();
    }

    static void ExpectAllPortsClosed() {
        for (uint16_t* address : OpenPorts) EXPECT_EQ(address, nullptr);
    }
};

TEST_F(Dialing, ToneOnCom1SendsTheNumberUpToTheBlank) {
    PseudoModem modem;
    ASSERT_FALSE(modem.SlavePath.empty());
    // Leftovers of an earlier key and click, to show that dialing clears them.
    KeyChar = 'x';
    MouseButton = 1;
    DialWith("555-123 (home)");
    // The number ends at the first blank. DialString holds the command without the leading AT and
    // the carriage return.
    EXPECT_EQ(modem.Received(), "ATDT555-123\r");
    EXPECT_EQ(DialString, "DT555-123");
    EXPECT_EQ(CommPort, 1);
    EXPECT_EQ(PortBase, 0x3F8);
    EXPECT_EQ(KeyChar, 0);
    EXPECT_EQ(MouseButton, 0);
    EXPECT_TRUE(Script.empty()); // the key was read
    EXPECT_TRUE(modem.HungUp());
    ExpectAllPortsClosed();
    // The settings the port was left with: 1200 baud, 8 data bits, 1 stop bit, no parity.
    termios seen{};
    // The modem's end of the pseudo-terminal still reports the line settings after the dialer has
    // closed its own end.
    ASSERT_EQ(tcgetattr(modem.Master, &seen), 0);
    EXPECT_EQ(cfgetospeed(&seen), static_cast<speed_t>(B1200));
    EXPECT_EQ(seen.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(seen.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(seen.c_cflag & PARENB, 0u);
}

TEST_F(Dialing, TheBoxShowsTheWholePhone) {
    PseudoModem modem;
    DialWith("555-123 (home)");
    EXPECT_EQ(GetPixel(99, 99), 0);   // black border
    EXPECT_EQ(GetPixel(105, 190), 2); // green box
    EXPECT_EQ(GetPixel(195, 117), 4); // red title strip
    EXPECT_EQ(GetPixel(190, 122), 0); // its black outline
    bool yellowPastTheCut = false;    // "(home)" is drawn from x = 330 + 8 * 8
    // The six characters of "(home)" are 8 pixels wide each, so they cover x = 394 to 441. One
    // yellow pixel is enough, whatever the letter shapes.
    for (int x = 394; x < 442; ++x)
        for (int y = 120; y < 128; ++y) yellowPastTheCut |= GetPixel(x, y) == 14;
    EXPECT_TRUE(yellowPastTheCut);
}

TEST_F(Dialing, PulseDialing) {
    PseudoModem modem;
    Config.DialType = 1;
    DialWith("4711");
    EXPECT_EQ(modem.Received(), "ATDP4711\r");
}

TEST_F(Dialing, PhoneBeginningWithABlank) {
    PseudoModem modem;
    // Nothing stands before the blank, so the command goes out with no number in it.
    DialWith(" 555-123");
    EXPECT_EQ(modem.Received(), "ATDT\r");
    EXPECT_TRUE(modem.HungUp());
}

TEST_F(Dialing, NumberOf38IsNotSent) {
    PseudoModem modem;
    // One digit more than the next test sends. The port is still opened and released and the box
    // drawn, but no command goes out.
    DialWith(std::string(38, '5'));
    EXPECT_EQ(modem.Received(), "");
    EXPECT_TRUE(modem.HungUp()); // opened and closed all the same
    ExpectAllPortsClosed();
    EXPECT_EQ(GetPixel(105, 190), 2);
}

TEST_F(Dialing, NumberOf37IsSent) {
    PseudoModem modem;
    DialWith(std::string(37, '5'));
    EXPECT_EQ(modem.Received(), "ATDT" + std::string(37, '5') + "\r");
}

TEST_F(Dialing, Com2) {
    PseudoModem modem("PAPERLANTERN_COM2");
    Config.ComPort = 2;
    DialWith("12");
    EXPECT_EQ(modem.Received(), "ATDT12\r");
    EXPECT_EQ(CommPort, 2);
    EXPECT_EQ(PortBase, 0x2F8);
    ExpectAllPortsClosed();
}

TEST_F(Dialing, PortThatCannotBeOpenedStillShowsTheBox) {
    // Points COM1 at a device that does not exist. The variable is removed after the call, or
    // later tests in this process would inherit it.
    setenv("PAPERLANTERN_COM1", "/nonexistent/ttyS0", 1);
    DialWith("555-123");
    unsetenv("PAPERLANTERN_COM1");
    EXPECT_EQ(GetPixel(105, 190), 2);
    EXPECT_TRUE(Script.empty());
    ExpectAllPortsClosed();
}

// Through the phone book: Enter on the PHONE row dials. Needs the phone book's event table.
TEST(DialingEndToEnd, EnterOnThePhoneRowDials) {
    TempDir dir;
    dir.Write("HPHONE.dat",
              phonefixture::RecordBytes(phonefixture::Entry("Ann", "555-123 (home)")));
    PseudoModem modem;
    dir.CopyHelp();
    // Down moves the highlight from NAME to PHONE, where Enter dials, and x then answers the box.
    dir.Write("script.txt", "key p\nkey Down\nkey Enter\nexpect pixel 105 190 2\n"
                            "key x\nkey Esc\nkey Esc\n");
    // Changing into the directory lets the program find the book and the script by bare name. The
    // modem stays in this process, so what it receives has crossed from another one.
    std::string command = "cd '" + dir.Path() + "' && '" HEADLESS_BINARY "' --com1 '" +
                          modem.SlavePath + "' --trace trace.txt script.txt > output.txt 2>&1";
    int status = std::system(command.c_str());
    // The value from system is a wait status, whose exit code is valid only when the process ended
    // by exiting.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << dir.Read("output.txt");
    EXPECT_EQ(modem.Received(), "ATDT555-123\r");
    std::string trace = dir.Read("trace.txt");
    for (const char* line :
         {"com1 open\n", "com1 set 1 4\n", "com1 set 2 0\n", "com1 set 3 3\n", "com1 set 4 0\n",
          "com1 flush\n", "com1 write ATDT555-123\\r\n", "com1 close\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    // The loop above accepts its lines in any order, so the order of writing and closing is
    // checked here.
    EXPECT_LT(trace.find("com1 write"), trace.find("com1 close"));
}

} // namespace
