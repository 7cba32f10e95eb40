/*
 * Wraps the communications manager's calls for ports 1 to 4 and adds what a modem command needs:
 * repeated writes with a timed pause between them. StartSerialSupport has to run first, because it
 * starts the manager and fills the speed table from which SendBlock works out its pause. OpenPort
 * and ClosePort record in OpenPorts which ports are open, and the exit step goes by that record.
 * ModemCommand frames its text and hands it to SendBlock, which writes through WritePort and waits
 * through WaitTicks.
 */
#include "phonebook/serial/SerialLayer.h"
#include "phonebook/serial/SerialLayerInternal.h"

#include "host/Host.h"
#include "pc/Clock.h"
#include "pc/ExitChain.h"

#include <algorithm>

uint16_t* OpenPorts[SerialPorts] = {};
uint8_t CommInterrupt = 0;
uint16_t BaudRates[BaudIndexes] = {};

namespace {

constexpr int PortLimit = SerialPorts;
// Nothing sets a pacing figure, so the pause is always the least one.
constexpr uint32_t PacingFigure = 0;
constexpr uint32_t BitsPerCharacter = 10; // start, eight data and stop bits
constexpr uint32_t MostPacingSteps = 3000;
constexpr uint32_t TicksPerPacingStep = 19;
constexpr uint8_t FastestBaudIndex = BaudIndexes - 1;
constexpr std::size_t CommandLimit = 40; // characters of a modem command after "AT"
constexpr int CommandAttempts = 3;
constexpr int WaitStepMs = 55; // about one timer tick

bool ValidPort(int port) {
    return port >= 1 && port <= PortLimit;
}

// Milliseconds of n timer ticks at 18.2 a second, rounded up.
int TicksToMs(uint32_t ticks) {
    // The product needs 64 bits: 50 ticks times the milliseconds of a day already pass the 32-bit
    // range.
    return static_cast<int>((static_cast<uint64_t>(ticks) * MsPerDay + TicksPerDay - 1) /
                            TicksPerDay);
}

} // namespace

void StartSerialSupport() {
    StartCommManager();
    for (auto& address : OpenPorts) address = nullptr;
    CommInterrupt = CommManagerVector;
    RegisterExitStep(CloseOpenPorts);
    static constexpr uint16_t Rates[BaudIndexes] = {110,  150,  300,  600,  1200,
                                                    2400, 4800, 9600, 19200};
    std::copy(std::begin(Rates), std::end(Rates), BaudRates);
}

void CloseOpenPorts() {
    for (int port = 1; port <= PortLimit; ++port)
        if (OpenPorts[port - 1] != nullptr) ClosePort(port);
}

uint16_t OpenPort(int port, uint16_t inputSize, uint16_t outputSize, uint8_t irq,
                  uint16_t baseAddress, uint8_t* buffer) {
    uint16_t status = CommOpen(port, inputSize, outputSize, irq, baseAddress, buffer);
    if (status != 0) return status;
    uint16_t* address = nullptr;
    status = CommStatusWordAddress(port, address);
    if (status == 0 && ValidPort(port)) OpenPorts[port - 1] = address;
    return status;
}

uint16_t ClosePort(int port) {
    uint16_t status = CommClose(port);
    // The slot is cleared only on success, so a port the manager could not close still counts as
    // open here.
    if (status == 0 && ValidPort(port)) OpenPorts[port - 1] = nullptr;
    return status;
}

uint16_t WritePort(int port, uint16_t count, const char* bytes, uint16_t& taken) {
    uint16_t status = CommWriteBlock(port, reinterpret_cast<const uint8_t*>(bytes), count, taken);
    // SendBlock advances by taken, so it must be zero when the port accepted nothing.
    if (status == CommNoSuchPort || status == CommPortNotOpen) taken = 0;
    return status;
}

uint16_t FlushInput(int port) {
    return CommDiscardInput(port);
}

uint16_t SetLineParameter(int port, uint8_t parameter, uint8_t value) {
    return CommSetParameter(port, parameter, value);
}

uint16_t GetLineParameter(int port, uint8_t parameter, uint8_t& value) {
    return CommGetParameter(port, parameter, value);
}

uint16_t PacingPause(uint16_t baudRate) {
    uint32_t cps = baudRate / BitsPerCharacter;
    uint32_t q = cps == 0 ? 0 : PacingFigure / cps;
    // A zero quotient is raised to one step, which makes the pause 19 ticks, about a second, at
    // every speed.
    q = std::clamp<uint32_t>(q, 1, MostPacingSteps);
    return static_cast<uint16_t>(TicksPerPacingStep * q);
}

uint16_t SendBlock(int port, const std::string& text, int first, int last, int allowed, int& made) {
    uint8_t index = 0;
    uint16_t status = GetLineParameter(port, BaudParameter, index);
    if (last < first) {
        made = 0;
        return NothingToSend;
    }
    // Without a speed there is no pause to compute, so nothing is sent and made keeps the caller's
    // value.
    if (status != 0) return status;
    const uint16_t pause = PacingPause(BaudRates[std::min<uint8_t>(index, FastestBaudIndex)]);
    first = std::max(first, 1);
    last = std::min(last, static_cast<int>(text.size())); // never past the text
    int remaining = std::max(last - first + 1, 0);
    int position = first;
    made = 0;
    // A failed or partial write is tried again from the first character not taken. If 5 of 12
    // characters go, position becomes 6 and remaining 7, and the next attempt starts at offset 5.
    // The status returned is that of the last attempt.
    while (remaining > 0 && made < allowed) {
        if (made > 0) WaitTicks(pause);
        uint16_t taken = 0;
        uint16_t count = static_cast<uint16_t>(std::min<int>(remaining, UINT16_MAX));
        status = WritePort(port, count, text.data() + position - 1, taken);
        taken = std::min<uint16_t>(taken, count);
        position += taken;
        remaining -= taken;
        ++made;
    }
    return status;
}

uint16_t ModemCommand(int port, const std::string& command) {
    if (command.size() >= CommandLimit) return CommandTooLong;
    std::string text = "AT" + command + "\r";
    int made = 0;
    return SendBlock(port, text, 1, static_cast<int>(text.size()), CommandAttempts, made);
}

uint32_t ElapsedTicks(uint32_t start, uint32_t now) {
    // A start 5 ticks before the day's end and a now of 3 give 5 + 3 = 8.
    return now >= start ? now - start : TicksPerDay - start + now;
}

// Sleeps in short steps rather than spinning; the step never passes what is left, and a
// clock that stands still cannot hold the program longer than twice the wait.
void WaitTicks(uint16_t ticks) {
    const uint32_t start = TimerTicks();
    // For 19 ticks, about 1044 ms, the limit is about 2143 ms of requested sleep.
    const int limitMs = 2 * TicksToMs(ticks) + WaitStepMs;
    for (int slept = 0; slept < limitMs;) {
        uint32_t elapsed = ElapsedTicks(start, TimerTicks());
        if (elapsed >= ticks) return;
        int step = std::min(TicksToMs(ticks - elapsed), WaitStepMs);
        DelayMs(step);
        slept += step;
    }
}
