/*
 * Serves serial ports 1 to 4 through terminal devices, or through plain files standing in for
 * them. CommOpen fills a port's record in a fixed table, the other port calls reach that record
 * through OpenState and so fail on a port that is not open, and CommClose resets it. Line settings
 * are kept as a termios, which ApplyLineParameter and LineParameterOf translate to and from small
 * parameter numbers. StartCommManager registers an exit step that closes whatever is still open.
 */
#include "backends/posix/Posix.h"
#include "host/Host.h"

#include "host/Trace.h"
#include "pc/ExitChain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int PortCount = 4;
constexpr int DrainLimitMs = 2000;
constexpr int DrainStepMs = 10;

// A Handle of -1 marks a closed port. CommStatusWordAddress hands out a pointer into this record,
// so records must stay where they are for the whole run.
struct CommPortState {
    int Handle = -1;
    bool Terminal = false; // a plain file stands in for a port in tests and demos
    termios Settings{};
    uint16_t StatusWord = 0;
    uint16_t OutputSize = 0;
    uint8_t* Buffer = nullptr;
};

CommPortState Ports[PortCount];
bool ManagerStarted = false;

// The index is the value of line parameter 1: 0 is 110 baud, 7 is 9600. LineParameterOf relies on
// the rising order.
constexpr speed_t BaudCodes[9] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600, B19200};

std::string PortName(int port) {
    return "com" + std::to_string(port);
}

// Port 1 reads PAPERLANTERN_COM1 and otherwise becomes /dev/ttyS0, since the device names count
// from 0. An empty variable counts as unset.
std::string DevicePath(int port) {
    std::string variable = "PAPERLANTERN_COM" + std::to_string(port);
    const char* path = std::getenv(variable.c_str());
    if (path != nullptr && *path != '\0') return path;
    return "/dev/ttyS" + std::to_string(port - 1);
}

// The port's record, or null for a number outside 1-4.
CommPortState* PortState(int port) {
    if (port < 1 || port > PortCount) return nullptr;
    return &Ports[port - 1];
}

// The request chooses the direction: TIOCMBIS raises DTR and RTS, TIOCMBIC drops them, and the
// other lines keep their state.
void SetModemLines(int fd, unsigned long request) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, request, &lines); // a pseudo-terminal has no modem lines: nothing to do
}

void PauseMs(int milliseconds) {
    // The nanoseconds field must stay below one second, so this takes pauses under 1000 ms only.
    timespec pause{0, milliseconds * 1000000L};
    nanosleep(&pause, nullptr);
}

// Waits until the device has sent its output, but never longer than the limit, so a
// stuck line cannot hold the program; false when output is still waiting then.
bool DrainOutput(int fd) {
    // At most 2000 / 10 = 200 rounds. A device that cannot tell its queue length counts as
    // drained, so it costs no waiting.
    for (int waited = 0; waited < DrainLimitMs; waited += DrainStepMs) {
        int pending = 0;
        if (ioctl(fd, TIOCOUTQ, &pending) != 0 || pending <= 0) return true;
        PauseMs(DrainStepMs);
    }
    return false;
}

// Raw mode that keeps the character format the device already had. Flow control goes off,
// hardware and software alike: the modem is driven without it, and a CTS held low would
// otherwise stop every byte and the close with them.
void MakeRaw(termios& settings) {
    // Saved first because cfmakeraw forces 8 bits without parity; a device set to 7 bits with even
    // parity would otherwise lose that on opening.
    tcflag_t format = settings.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
    format |= settings.c_cflag & CMSPAR;
#endif
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CMSPAR
    settings.c_cflag &= ~CMSPAR;
#endif
    settings.c_cflag &= ~CRTSCTS;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // CLOCAL ignores the carrier line, so the port works before the modem is connected; HUPCL
    // drops the modem lines at the last close; CREAD turns the receiver on.
    settings.c_cflag |= format | CLOCAL | HUPCL | CREAD;
    // With both at 0 a read returns at once with whatever has arrived, even nothing.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
}

void RefreshStatusWord(CommPortState& state) {
    int lines = 0;
    uint16_t modem = 0;
    if (state.Terminal && ioctl(state.Handle, TIOCMGET, &lines) == 0) {
        if (lines & TIOCM_CTS) modem |= 0x10;
        if (lines & TIOCM_DSR) modem |= 0x20;
        if (lines & TIOCM_RI) modem |= 0x40;
        if (lines & TIOCM_CAR) modem |= 0x80;
    }
    // With CTS and DSR up the word is 0x6030. A plain file, or a terminal without modem lines,
    // gives 0x6000.
    state.StatusWord = static_cast<uint16_t>(0x6000 | modem); // transmitter empty
}

void CloseAllPorts() {
    for (int port = 1; port <= PortCount; ++port)
        if (Ports[port - 1].Handle >= 0) CommClose(port);
    // Lets a later StartCommManager register the exit step anew.
    ManagerStarted = false;
}

// The open port's record; status tells why there is none.
CommPortState* OpenState(int port, uint8_t& status) {
    CommPortState* state = PortState(port);
    // Port 5 gives CommNoSuchPort, while port 2 before its CommOpen gives CommPortNotOpen.
    status = state == nullptr ? CommNoSuchPort : CommSuccess;
    if (state != nullptr && state->Handle < 0) {
        status = CommPortNotOpen;
        return nullptr;
    }
    return state;
}

} // namespace

void StartCommManager() {
    // Without this check a second call would register the exit step twice.
    if (ManagerStarted) return;
    ManagerStarted = true;
    RegisterExitStep(CloseAllPorts);
}

uint8_t CommOpen(int port, uint16_t inputSize, uint16_t outputSize, uint8_t /*irq*/,
                 uint16_t /*baseAddress*/, uint8_t* buffer) {
    CommPortState* state = PortState(port);
    if (state == nullptr) return CommNoSuchPort;
    if (state->Handle >= 0) return CommPortInUse;
    if (outputSize == 0 || buffer == nullptr) return CommBadParameter;
    (void)inputSize;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes a full output queue answer
    // EAGAIN, which CommWriteBlock relies on. O_NOCTTY keeps the line from becoming the program's
    // controlling terminal.
    int fd = open(DevicePath(port).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        TraceLine(PortName(port) + " open failed");
        return CommNoDevice;
    }
    state->Handle = fd;
    state->OutputSize = outputSize;
    state->Buffer = buffer;
    // Only a terminal answers tcgetattr, so its success decides how the port is treated until it
    // is closed.
    state->Terminal = tcgetattr(fd, &state->Settings) == 0;
    if (!state->Terminal) {
        // A file standing in for the port keeps every command sent, not just the last.
        int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_APPEND);
        // Gives the file 8 bits and no parity to start from; later set and get calls then work on
        // this record alone.
        cfmakeraw(&state->Settings);
    }
    if (state->Terminal) {
        MakeRaw(state->Settings);
        tcsetattr(fd, TCSANOW, &state->Settings);
        SetModemLines(fd, TIOCMBIS);
    }
    TraceLine(PortName(port) + " open");
    return CommSuccess;
}

// The word is read from the lines at this call and does not follow them afterwards; call again for
// fresh values. On failure address is left as it was.
uint8_t CommStatusWordAddress(int port, uint16_t*& address) {
    uint8_t status = 0;
    CommPortState* state = OpenState(port, status);
    if (state == nullptr) return status;
    RefreshStatusWord(*state);
    address = &state->StatusWord;
    return CommSuccess;
}

uint8_t CommDiscardInput(int port) {
    uint8_t status = 0;
    CommPortState* state = OpenState(port, status);
    if (state == nullptr) return status;
    if (state->Terminal) tcflush(state->Handle, TCIFLUSH);
    TraceLine(PortName(port) + " flush");
    return CommSuccess;
}

uint8_t CommSetParameter(int port, uint8_t parameter, uint8_t value) {
    uint8_t status = 0;
    CommPortState* state = OpenState(port, status);
    if (state == nullptr) return status;
    // Changed on a copy, so a bad value or a refusal by the device leaves the kept settings as
    // they were.
    termios wanted = state->Settings;
    if (!ApplyLineParameter(wanted, parameter, value)) return CommBadParameter;
    if (state->Terminal && tcsetattr(state->Handle, TCSANOW, &wanted) != 0) return CommDeviceFault;
    state->Settings = wanted;
    TraceLine(PortName(port) + " set " + std::to_string(parameter) + " " + std::to_string(value));
    return CommSuccess;
}

uint8_t CommGetParameter(int port, uint8_t parameter, uint8_t& value) {
    uint8_t status = 0;
    CommPortState* state = OpenState(port, status);
    if (state == nullptr) return status;
    termios current = state->Settings;
    // A terminal is asked for its present settings, which may differ from the kept ones if
    // something else changed them.
    if (state->Terminal && tcgetattr(state->Handle, &current) != 0) return CommDeviceFault;
    return LineParameterOf(current, parameter, value) ? CommSuccess : CommBadParameter;
}

// May take fewer bytes than given, even 0 with CommSuccess when the queue is full; the caller has
// to send the rest again, going by taken.
uint8_t CommWriteBlock(int port, const uint8_t* bytes, uint16_t count, uint16_t& taken) {
    taken = 0;
    uint8_t status = 0;
    CommPortState* state = OpenState(port, status);
    if (state == nullptr) return status;
    if (count == 0) return CommSuccess;
    if (bytes == nullptr) return CommBadParameter;
    // With an output size of 512, a block of 800 bytes offers the device only the first 512. The
    // result also always fits the 16 bits of taken.
    std::size_t wanted = count < state->OutputSize ? count : state->OutputSize;
    ssize_t n = 0;
    do {
        n = write(state->Handle, bytes, wanted);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return CommSuccess; // queue full
    if (n < 0) return CommDeviceFault;
    taken = static_cast<uint16_t>(n);
    TraceLine(PortName(port) + " write " +
              TraceText(std::string_view(reinterpret_cast<const char*>(bytes), taken)));
    return CommSuccess;
}

uint8_t CommClose(int port) {
    uint8_t status = 0;
    CommPortState* state = OpenState(port, status);
    if (state == nullptr) return status;
    if (state->Terminal) {
        // What the drain time did not send is dropped, so close cannot wait on it.
        if (!DrainOutput(state->Handle)) tcflush(state->Handle, TCOFLUSH);
        // Has to come before close, while the handle still reaches the device, and after the
        // drain, so the last bytes go out with the lines still up.
        SetModemLines(state->Handle, TIOCMBIC);
    }
    close(state->Handle);
    *state = CommPortState{};
    TraceLine(PortName(port) + " close");
    return CommSuccess;
}

// Works on the termios alone and touches no device. Each bad value returns false before anything
// is changed.
bool ApplyLineParameter(termios& settings, uint8_t parameter, uint8_t value) {
    switch (parameter) {
    case 1:
        if (value > 8) return false;
        cfsetispeed(&settings, BaudCodes[value]);
        cfsetospeed(&settings, BaudCodes[value]);
        return true;
    case 2: {
        tcflag_t parity = 0;
        switch (value) {
        case 0: break;
        case 1: parity = PARENB | PARODD; break;
        case 2: parity = PARENB; break;
#ifdef CMSPAR
        // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it
        // always 0 (space).
        case 3: parity = PARENB | PARODD | CMSPAR; break;
        case 4: parity = PARENB | CMSPAR; break;
#endif
        default: return false;
        }
        // Old parity bits go first; otherwise a change from odd to even would leave PARODD set and
        // stay odd.
        settings.c_cflag &= ~(PARENB | PARODD);
#ifdef CMSPAR
        settings.c_cflag &= ~CMSPAR;
#endif
        settings.c_cflag |= parity;
        return true;
    }
    case 3: {
        static constexpr tcflag_t Sizes[4] = {CS5, CS6, CS7, CS8};
        if (value > 3) return false;
        // The value is the number of data bits less 5, so 2 gives CS7.
        settings.c_cflag = (settings.c_cflag & ~CSIZE) | Sizes[value];
        return true;
    }
    case 4:
        if (value > 1) return false;
        if (value == 1)
            settings.c_cflag |= CSTOPB;
        else
            settings.c_cflag &= ~CSTOPB;
        return true;
    default: return false;
    }
}

bool LineParameterOf(const termios& settings, uint8_t parameter, uint8_t& value) {
    const tcflag_t flags = settings.c_cflag;
    switch (parameter) {
    case 1: {
        // Speed codes grow with the speed, so the last table speed not above it is the one.
        speed_t speed = cfgetospeed(&settings);
        // Speeds outside the table go to its ends: 75 baud matches no entry and stays 0, while
        // 38400 reads as 8, the same as 19200.
        value = 0;
        for (uint8_t i = 0; i < 9; ++i)
            if (BaudCodes[i] <= speed) value = i;
        return true;
    }
    case 2: {
        bool sticky = false;
#ifdef CMSPAR
        sticky = (flags & CMSPAR) != 0;
#endif
        bool odd = (flags & PARODD) != 0;
        // PARENB decides first: PARODD or CMSPAR left set without it still reads as no parity.
        if ((flags & PARENB) == 0)
            value = 0;
        else if (sticky)
            value = odd ? 3 : 4;
        else
            value = odd ? 1 : 2;
        return true;
    }
    case 3: {
        tcflag_t size = flags & CSIZE;
        value = size == CS5 ? 0 : size == CS6 ? 1 : size == CS7 ? 2 : 3;
        return true;
    }
    case 4: value = (flags & CSTOPB) != 0 ? 1 : 0; return true;
    default: return false;
    }
}
