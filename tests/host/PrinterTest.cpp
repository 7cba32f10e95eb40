// LPT1: the status mapping, plain files and devices, and CUPS against a private cupsd.
#include "Headless.h"
#include "backends/posix/Posix.h"
#include "host/Host.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Sets PAPERLANTERN_LPT1 for one scope and removes it at the end, even when a failed ASSERT
// returns early, so no destination leaks into the next test. A value set before the test is not
// restored. Declare it before PrinterOpen, since the channel takes its destination from the
// environment.
struct Lpt1Setting {
    explicit Lpt1Setting(const std::string& value) {
        setenv("PAPERLANTERN_LPT1", value.c_str(), 1);
    }
    ~Lpt1Setting() { unsetenv("PAPERLANTERN_LPT1"); }
};

// Every row follows one rule: drop the low three bits, then flip bits 6 and 3, because nAck and
// nError are low-active on the port while the BIOS byte has them high-active. 0xD8 with bits 6 and
// 3 flipped is 0x90; 0x00 becomes 0x48, so a port with nothing attached shows acknowledge and
// error together.
TEST(PrinterStatus, ParallelPortRegisterMapsAsTheBiosDoes) {
    struct Case {
        int Lp;
        uint8_t Bios;
    };
    // Register: bit 7 not busy, 6 nAck, 5 paper out, 4 selected, 3 nError.
    const Case cases[] = {
        {0xD8, 0x90}, // idle, selected, no error: ready
        {0xDF, 0x90}, // the low three bits are not status
        {0x58, 0x10}, // busy
        {0x98, 0xD0}, // acknowledge pulse
        {0xF8, 0xB0}, // out of paper
        {0xC8, 0x80}, // off line
        {0xD0, 0x98}, // error
        {0x00, 0x48}, // nothing attached
        {0x78, 0x30}, // busy, paper out, selected, no error
    };
    // The second argument is false for a parallel port register and true for a USB printer's
    // status byte, as in the next test.
    for (const Case& c : cases)
        EXPECT_EQ(BiosPrinterStatus(c.Lp, false), c.Bios) << "lp status " << c.Lp;
}

// A USB status byte carries only paper empty, selected and no error, in bits 5, 4 and 3. The
// expected values come out when bits 7 and 6 are taken as set (not busy, no acknowledge) before
// the parallel mapping: 0x18 becomes 0xD8, and that gives 0x90.
TEST(PrinterStatus, UsbPrinterStatusFillsTheReservedBits) {
    EXPECT_EQ(BiosPrinterStatus(0x18, true), 0x90); // selected, no error
    EXPECT_EQ(BiosPrinterStatus(0x38, true), 0xB0); // paper empty
    EXPECT_EQ(BiosPrinterStatus(0x08, true), 0x80); // not selected
    EXPECT_EQ(BiosPrinterStatus(0x10, true), 0x98); // error
    // Bits 7 and 6 already set must change nothing.
    EXPECT_EQ(BiosPrinterStatus(0xD8, true), 0x90);
}

// Reasons arrive as one comma-separated list. Those ending in -report or -warning leave the
// printer ready, while an -error or a reason with no severity suffix blocks it.
TEST(PrinterStatus, CupsReasons) {
    EXPECT_TRUE(CupsReasonsReady("none"));
    EXPECT_TRUE(CupsReasonsReady(""));
    EXPECT_TRUE(CupsReasonsReady("toner-low-report"));
    EXPECT_TRUE(CupsReasonsReady("none,cups-missing-filter-warning"));
    EXPECT_FALSE(CupsReasonsReady("media-empty-error"));
    EXPECT_FALSE(CupsReasonsReady("paused"));
    // One blocking reason is enough, even behind a harmless one.
    EXPECT_FALSE(CupsReasonsReady("toner-low-report,offline"));
}

// Bytes are read as code page 437 and sent as UTF-8: 0x81 is ü (C3 BC) and 0xC4 is the horizontal
// line U+2500 (E2 94 80). CR, LF and form feed pass through as they are.
TEST(PrinterText, CupsGetsUtf8WithControlCodesKept) {
    EXPECT_EQ(PrinterTextForCups("Ann\r\n"), "Ann\r\n");
    EXPECT_EQ(PrinterTextForCups(std::string("M\x81ller\x0C", 7)), "M\xC3\xBCller\x0C");
    // The explicit length keeps the NUL inside the string; as a plain literal it would end after
    // the "a". The NUL comes out as a space.
    EXPECT_EQ(PrinterTextForCups(std::string("a\0b", 3)), "a b");
    EXPECT_EQ(PrinterTextForCups("\xC4\xC4"), "\xE2\x94\x80\xE2\x94\x80");
}

TEST(PrinterDevice, PlainFileTakesTheBytesAsWritten) {
    TempDir dir;
    // Existing text must survive, because output is appended to it.
    dir.Write("lpt1.txt", "old\n");
    Lpt1Setting setting(dir.File("lpt1.txt"));
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(printer.Kind, PrinterKind::PlainFile);
    PrinterBeginJob(printer);
    EXPECT_EQ(PrinterWrite(printer, "one\r\n"), 0);
    EXPECT_EQ(dir.Read("lpt1.txt"), "old\none\r\n"); // at once, not at the end of the job
    // 0xB3 and NUL must reach the file unchanged: a plain file gets neither the UTF-8 conversion
    // nor the NUL replacement that CUPS text gets.
    EXPECT_EQ(PrinterWrite(printer, std::string("\xB3\0", 2)), 0);
    PrinterEndJob(printer);
    PrinterClose(printer);
    // Eleven bytes: four of old text, five of the first write, two of the second. The length is
    // needed because the last one is NUL.
    EXPECT_EQ(dir.Read("lpt1.txt"), std::string("old\none\r\n\xB3\0", 11));
}

// No status check and no PrinterBeginJob come between open and write, so opening alone must be
// enough for a write to succeed. The file itself appears only with the first bytes.
TEST(PrinterDevice, PlainFileIsCreated) {
    TempDir dir;
    Lpt1Setting setting(dir.File("new.txt"));
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_FALSE(dir.Exists("new.txt")); // nothing printed yet
    EXPECT_EQ(PrinterWrite(printer, "x"), 0);
    PrinterClose(printer);
    EXPECT_EQ(dir.Read("new.txt"), "x");
}

TEST(PrinterDevice, MissingDeviceIsNeverReady) {
    // The first path has no directory; the second lies in /dev, which exists. The second must not
    // be treated like a new plain file, which may be created.
    for (const char* path : {"/nonexistent/lp0", "/dev/lp-paperlantern-none"}) {
        Lpt1Setting setting(path);
        PrinterChannel printer;
        PrinterOpen(printer);
        EXPECT_NE(PrinterReadStatus(printer), PrinterReady);
        EXPECT_EQ(printer.Kind, PrinterKind::None) << path;
        EXPECT_EQ(PrinterWrite(printer, "lost\r\n"), 103);
        PrinterClose(printer);
    }
    // Neither the check nor the write may have left an ordinary file in /dev under a device's
    // name.
    EXPECT_FALSE(std::filesystem::exists("/dev/lp-paperlantern-none"));
}

// /dev/null is a character device that cannot answer a printer status request. That must count as
// ready, or such devices could never be printed to.
TEST(PrinterDevice, CharacterDeviceWithoutPrinterStatusTakesBytes) {
    Lpt1Setting setting("/dev/null");
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(printer.Kind, PrinterKind::Device);
    EXPECT_EQ(PrinterWrite(printer, "gone\r\n"), 0);
    PrinterClose(printer);
}

// /dev/full opens normally and fails each write with ENOSPC, so the error has to come from the
// write itself. The result, 101, differs from the 103 of a channel with no destination.
TEST(PrinterDevice, FullDeviceReportsDiskFull) {
    Lpt1Setting setting("/dev/full");
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_EQ(PrinterWrite(printer, "x\r\n"), 101);
    PrinterClose(printer);
}

TEST(PrinterChoice, ADestinationNotReadyIsLookedForAgainAtTheNextCheck) {
    TempDir dir;
    Lpt1Setting setting(dir.File("later/lpt1.txt"));
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_NE(PrinterReadStatus(printer), PrinterReady); // its directory is not there yet
    EXPECT_EQ(printer.Kind, PrinterKind::None);
    EXPECT_EQ(PrinterWrite(printer, "lost\r\n"), 103); // a write alone looks for nothing
    // Only the directory is made. The next status check must then find the destination ready
    // without creating the file, which waits for the write.
    std::filesystem::create_directory(dir.File("later"));
    EXPECT_FALSE(dir.Exists("later/lpt1.txt"));
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(PrinterWrite(printer, "found\r\n"), 0);
    PrinterClose(printer);
    EXPECT_EQ(dir.Read("later/lpt1.txt"), "found\r\n");
}

TEST(PrinterChoice, AReadyDestinationIsKept) {
    TempDir dir;
    Lpt1Setting setting(dir.File("first.txt"));
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    // Changing the setting after a successful check must not move the channel: a new search
    // happens only while there is no ready destination.
    setenv("PAPERLANTERN_LPT1", dir.File("second.txt").c_str(), 1);
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(PrinterWrite(printer, "x"), 0);
    PrinterClose(printer);
    EXPECT_EQ(dir.Read("first.txt"), "x");
    EXPECT_FALSE(dir.Exists("second.txt"));
}

// The path could be created without trouble, so a status check that searched again after
// PrinterClose would report ready here. Closed has to be told apart from merely not found yet.
TEST(PrinterChoice, AClosedChannelStaysClosed) {
    TempDir dir;
    Lpt1Setting setting(dir.File("lpt1.txt"));
    PrinterChannel printer;
    PrinterOpen(printer);
    PrinterClose(printer);
    EXPECT_EQ(PrinterWrite(printer, "x"), 103);
    EXPECT_NE(PrinterReadStatus(printer), PrinterReady);
    EXPECT_FALSE(dir.Exists("lpt1.txt"));
}

// The ten lines of the free entry that start-up puts in an empty phone book.
const std::string FreeEntryLines =
    std::string(71, '-') + "\r\n\r\n\r\n\r\n  \r\n\r\n\r\n\r\n\r\n\r\n";

// The driver prints the entry twice; LPT1's directory appears while the error box of the
// first attempt is on screen. The box's screenshot goes into a named pipe, which holds the
// driver there until the test has made the directory and read the whole picture.
TEST(PrinterChoiceEndToEnd, APrinterThatAppearsAfterAFailedPrintPrintsTheNext) {
    TempDir dir;
    dir.CopyHelp();
    ASSERT_EQ(mkfifo(dir.File("box.ppm").c_str(), 0644), 0);
    dir.Write("script.txt", "key p\nkey p\nkey Down\nkey Enter\nshot box.ppm\nkey x\n"
                            "key p\nkey Down\nkey Enter\nkey Esc\nkey Esc\nkey Esc\n");
    const std::string lpt1 = dir.File("later/lpt1.txt");
    pid_t driver = fork();
    // The child leaves by exec or _exit only, so it never returns into the test runner or runs its
    // exit handlers.
    if (driver == 0) {
        if (chdir(dir.Path().c_str()) != 0) _exit(127);
        int output = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, 1);
        dup2(output, 2);
        execl(HEADLESS_BINARY, HEADLESS_BINARY, "--lpt1", lpt1.c_str(), "--trace", "trace.txt",
              "script.txt", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(driver, 0);
    // Opening a pipe for reading normally blocks until a writer opens it. O_NONBLOCK returns at
    // once, so a driver that dies before the shot cannot hang the test here.
    int box = open(dir.File("box.ppm").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(box, 0);
    // A picture of 640x350 pixels is far more than a pipe holds: once its first bytes are
    // there, the driver waits in the shot until the rest is read.
    bool arrived = false;
    // Up to 200 waits of 100 ms, about 20 seconds, cut short when the driver has already ended.
    for (int tries = 0; tries < 200 && !arrived; ++tries) {
        pollfd reading{box, POLLIN, 0};
        // POLLIN is checked by itself because poll also returns 1 for a hang-up with no data.
        arrived = poll(&reading, 1, 100) == 1 && (reading.revents & POLLIN) != 0;
        if (!arrived && waitpid(driver, nullptr, WNOHANG) == driver) break;
    }
    ASSERT_TRUE(arrived) << dir.Read("output.txt");
    // Has to happen before the picture is drained: the driver is still held in the shot, so the
    // directory cannot appear during the first attempt, nor too late for the second.
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("later")));
    // Back to blocking reads, so that a pause in the driver's writing waits for more data instead
    // of ending the loop with EAGAIN.
    fcntl(box, F_SETFL, fcntl(box, F_GETFL) & ~O_NONBLOCK);
    std::string picture;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(box, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the driver has closed its end and the picture is complete.
        if (n <= 0) break;
        picture.append(chunk, static_cast<std::size_t>(n));
    }
    close(box);
    int status = 0;
    ASSERT_EQ(waitpid(driver, &status, 0), driver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.Read("output.txt");
    EXPECT_EQ(PpmPixel(picture, 133, 118), 4); // the error box's red border
    EXPECT_EQ(PpmPixel(picture, 140, 125), 1); // and its blue inside
    // Exactly one copy: the failed attempt must leave nothing behind to be printed later.
    EXPECT_EQ(dir.Read("later/lpt1.txt"), FreeEntryLines);
    const std::string trace = dir.Read("trace.txt");
    std::size_t failed = trace.find("lpt1 status 09\n");
    std::size_t ready = trace.find("lpt1 status 90\n");
    EXPECT_NE(failed, std::string::npos) << trace;
    EXPECT_NE(ready, std::string::npos) << trace;
    // Compares first occurrences, so the failed check has to come before any ready one.
    EXPECT_LT(failed, ready) << trace;
}

// With a libcups.so.2 that offers no CUPS functions found first, printing through CUPS is
// printing to no printer: the error box, and the program goes on.
TEST(PrinterChoiceEndToEnd, WithoutAUsableLibcupsCupsPrintingShowsTheErrorBox) {
    TempDir dir;
    dir.CopyHelp();
    dir.Write("script.txt", "key p\nkey p\nkey Down\nkey Enter\nexpect pixel 133 118 4\n"
                            "expect pixel 140 125 1\nkey x\nkey Esc\nkey Esc\n");
    // LD_LIBRARY_PATH is set for this one command only; the test process keeps the real libcups
    // for the other tests.
    const std::string command = "cd '" + dir.Path() +
                                "' && LD_LIBRARY_PATH='" NO_CUPS_DIR "' '" HEADLESS_BINARY
                                "' --lpt1 cups --trace trace.txt "
                                "script.txt > output.txt 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.Read("output.txt");
    const std::string trace = dir.Read("trace.txt");
    EXPECT_NE(trace.find("lpt1 cannot load libcups\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("lpt1 status 09\n"), std::string::npos) << trace;
    // With the status not ready, the print must stop before any write is tried.
    EXPECT_EQ(trace.find("lpt1 write"), std::string::npos) << trace;
}

// A private cupsd on a unix socket with one raw queue whose device is a TCP listener here.
class PrivateCups : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/usr/sbin/cupsd", X_OK) != 0 || access("/usr/sbin/lpadmin", X_OK) != 0)
            GTEST_SKIP() << "cupsd is not installed";
        // Processes running under another user id must be able to pass through the directory.
        std::filesystem::permissions(Dir.Path(), std::filesystem::perms(0755));
        for (const char* sub : {"spool", "cache", "state", "log"})
            std::filesystem::create_directory(Dir.File(sub));
        Socket = Dir.File("cups.sock");
        Dir.Write("cupsd.conf", "Listen " + Socket +
                                    "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                    "DefaultAuthType None\n"
                                    "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                    "<Policy default>\n <Limit All>\n  Order allow,deny\n"
                                    "  Allow all\n </Limit>\n</Policy>\n");
        // Everything cupsd writes is directed into the temporary directory; only its programs and
        // data files come from the system's installation.
        Dir.Write("cups-files.conf",
                  "ServerRoot " + Dir.Path() + "\nRequestRoot " + Dir.File("spool") +
                      "\nCacheDir " + Dir.File("cache") + "\nStateDir " + Dir.File("state") +
                      "\nTempDir " + Dir.File("spool") + "\nErrorLog " + Dir.File("log/error") +
                      "\nAccessLog " + Dir.File("log/access") + "\nPageLog " +
                      Dir.File("log/page") +
                      "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n");
        // Comes before the queue is added, as the queue's device address needs Port. SOCK_CLOEXEC
        // keeps the listener from passing to cupsd.
        StartListener();
        Daemon = fork();
        if (Daemon == 0) {
            // With -f cupsd stays in the foreground, so Daemon is the process that TearDown must
            // stop and wait for.
            execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", Dir.File("cupsd.conf").c_str(), "-s",
                  Dir.File("cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Waits at most 100 times 50 ms, five seconds, for the socket to appear.
        for (int i = 0; i < 100 && !std::filesystem::exists(Socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(std::filesystem::exists(Socket)) << "cupsd did not start";
        // The variable reaches child processes such as lpadmin and the driver; cupsSetServer
        // points the libcups in this process at the same socket.
        setenv("CUPS_SERVER", Socket.c_str(), 1);
        cupsSetServer(Socket.c_str());
        // A raw queue passes the job on unfiltered, so the listener sees the bytes the program
        // sent. The -E after -p enables the queue and makes it accept jobs.
        std::string add =
            "/usr/sbin/lpadmin -p raw -E -v socket://127.0.0.1:" + std::to_string(Port) +
            " -m raw > /dev/null 2>&1";
        ASSERT_EQ(std::system(add.c_str()), 0);
    }

    // Also runs when SetUp skipped or failed, so the process and the listener are touched only if
    // their initial -1 was replaced. A null server returns libcups to its default.
    void TearDown() override {
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        unsetenv("PAPERLANTERN_LPT1");
        if (Daemon > 0) {
            kill(Daemon, SIGTERM);
            waitpid(Daemon, nullptr, 0);
        }
        if (Listener >= 0) close(Listener);
    }

    // The port in the address is left at 0, so the kernel picks a free one and getsockname reads
    // it back. The backlog lets a job connect before ReceiveJob accepts it.
    void StartListener() {
        Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size);
        Port = ntohs(address.sin_port);
        ASSERT_EQ(listen(Listener, 4), 0);
    }

    // The bytes of the next job the queue sends, or what arrived before the time ran out.
    std::string ReceiveJob(int timeoutMs = 15000) {
        pollfd waiting{Listener, POLLIN, 0};
        // A marker text, so that no connection at all differs from a job with no bytes.
        if (poll(&waiting, 1, timeoutMs) != 1) return "(no job)";
        int client = accept(Listener, nullptr, nullptr);
        std::string bytes;
        char chunk[4096];
        // Each job comes over its own connection, and its end is the sender closing it. The time
        // limit applies anew to each wait, not to the whole job.
        for (;;) {
            pollfd reading{client, POLLIN, 0};
            if (poll(&reading, 1, timeoutMs) != 1) break;
            ssize_t n = read(client, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        close(client);
        return bytes;
    }

    // As a member it outlives TearDown, so cupsd has ended before this is destroyed.
    TempDir Dir;
    std::string Socket;
    int Listener = -1;
    int Port = 0;
    pid_t Daemon = -1;
};

TEST_F(PrivateCups, OneJobPerPrintCommandAsUtf8Text) {
    setenv("PAPERLANTERN_LPT1", "cups:raw", 1);
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(printer.Kind, PrinterKind::Cups);
    PrinterBeginJob(printer);
    EXPECT_EQ(PrinterWrite(printer, "-----\r\n"), 0);
    EXPECT_EQ(PrinterWrite(printer, "M\x81ller\r\n"), 0);
    // The two writes before this must arrive joined as one job, with 0x81 turned into C3 BC.
    PrinterEndJob(printer);
    EXPECT_EQ(ReceiveJob(), "-----\r\nM\xC3\xBCller\r\n");
    PrinterBeginJob(printer);
    EXPECT_EQ(PrinterWrite(printer, "second\r\n"), 0);
    PrinterEndJob(printer);
    // Only the second text may come: nothing of the first job is carried over.
    EXPECT_EQ(ReceiveJob(), "second\r\n");
    PrinterClose(printer);
}

TEST_F(PrivateCups, DefaultDestinationAndAStoppedQueue) {
    ASSERT_EQ(std::system("/usr/sbin/lpadmin -d raw > /dev/null 2>&1"), 0);
    setenv("PAPERLANTERN_LPT1", "cups", 1);
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    // The bare "cups" names no queue, so the channel has to put the server's default in Target.
    EXPECT_EQ(printer.Target, "raw");
    // Stops the queue under a channel that was just ready, which proves that each check asks CUPS
    // afresh.
    ASSERT_EQ(std::system("/usr/sbin/cupsdisable raw > /dev/null 2>&1"), 0);
    EXPECT_NE(PrinterReadStatus(printer), PrinterReady);
    // Enabled again first, so that rejecting jobs is the only reason left for not being ready.
    ASSERT_EQ(std::system("/usr/sbin/cupsenable raw > /dev/null 2>&1"), 0);
    ASSERT_EQ(std::system("/usr/sbin/cupsreject raw > /dev/null 2>&1"), 0);
    EXPECT_NE(PrinterReadStatus(printer), PrinterReady);
    PrinterClose(printer);
}

TEST_F(PrivateCups, ACupsStartedAfterAFailedCheckIsFoundAtTheNext) {
    // Nothing ever listens on this path, so the first check finds no server.
    const std::string nowhere = Dir.File("not-yet.sock");
    setenv("CUPS_SERVER", nowhere.c_str(), 1);
    cupsSetServer(nowhere.c_str());
    setenv("PAPERLANTERN_LPT1", "cups:raw", 1);
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_NE(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(printer.Kind, PrinterKind::None);
    setenv("CUPS_SERVER", Socket.c_str(), 1);
    // The same channel is kept: the next status check has to search again, this time with a server
    // that answers.
    cupsSetServer(Socket.c_str());
    EXPECT_EQ(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(printer.Kind, PrinterKind::Cups);
    PrinterBeginJob(printer);
    EXPECT_EQ(PrinterWrite(printer, "late\r\n"), 0);
    PrinterEndJob(printer);
    EXPECT_EQ(ReceiveJob(), "late\r\n");
    PrinterClose(printer);
}

// The driver, which does not link libcups, loads it at the print and sends the job.
TEST_F(PrivateCups, TheDriverPrintsThroughCups) {
    TempDir run;
    run.CopyHelp();
    run.Write("script.txt", "key p\nkey p\nkey Down\nkey Enter\nkey Esc\nkey Esc\nkey Esc\n");
    // The command inherits CUPS_SERVER from SetUp, which leads the driver to the private cupsd.
    const std::string command = "cd '" + run.Path() +
                                "' && '" HEADLESS_BINARY
                                "' --lpt1 cups:raw script.txt > output.txt 2>&1";
    int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.Read("output.txt");
    // Collected after the driver has exited; until then cupsd holds the job or its connection
    // waits in the listener's backlog.
    EXPECT_EQ(ReceiveJob(), FreeEntryLines);
}

// Here the server answers but has no such queue, which must end as no destination at all, just
// like an unreachable server.
TEST_F(PrivateCups, UnknownQueueIsNotReady) {
    setenv("PAPERLANTERN_LPT1", "cups:nosuchqueue", 1);
    PrinterChannel printer;
    PrinterOpen(printer);
    EXPECT_NE(PrinterReadStatus(printer), PrinterReady);
    EXPECT_EQ(printer.Kind, PrinterKind::None);
}

} // namespace
