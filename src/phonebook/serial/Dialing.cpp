#include "phonebook/serial/Dialing.h"
#include "phonebook/serial/DialingInternal.h"

#include "host/Host.h"
#include "pc/Graphics.h"
#include "phonebook/serial/SerialLayer.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

std::string DialString;
uint16_t CommPort = 0;
uint16_t PortBase = 0;

namespace {

constexpr uint16_t InputQueueSize = 2000;
constexpr uint16_t OutputQueueSize = 128;
uint8_t PortBuffer[InputQueueSize +
                   OutputQueueSize]; // the manager's input queue, then its output queue

constexpr std::size_t DialStringLimit = 80;

// The UART base address and IRQ line of COM1 and COM2, as the PC's ports are wired.
struct PortWiring {
    uint16_t Base;
    uint8_t Irq;
};
constexpr PortWiring PortWirings[2] = {{0x3F8, 4}, {0x2F8, 3}};

uint8_t Irq = 0;

// Any other setting leaves the port of the last dial, or none.
void ChoosePort() {
    if (Config.ComPort != 1 && Config.ComPort != 2) return;
    CommPort = Config.ComPort;
    PortBase = PortWirings[CommPort - 1].Base;
    Irq = PortWirings[CommPort - 1].Irq;
}

void CutPhone() {
    std::string phone = TextOf(PhoneBuffer.Phone);
    DialString = phone.substr(0, phone.find(' '));
}

void PrefixDialType() {
    if (Config.DialType == ToneDialing) DialString = "DT" + DialString;
    if (Config.DialType == PulseDialing) DialString = "DP" + DialString;
    if (DialString.size() > DialStringLimit) DialString.resize(DialStringLimit);
}

void PreparePort() {
    OpenPort(CommPort, InputQueueSize, OutputQueueSize, Irq, PortBase, PortBuffer);
    SetLineParameter(CommPort, BaudParameter, Baud1200);
    SetLineParameter(CommPort, ParityParameter, NoParity);
    SetLineParameter(CommPort, DataBitsParameter, EightDataBits);
    SetLineParameter(CommPort, StopBitsParameter, OneStopBit);
    FlushInput(CommPort);
}

void ShowDialingBox() {
    FillBox(98, 98, 552, 202, Black, Black, SolidFill);
    FillBox(100, 100, 550, 200, White, Green, SolidFill);
    FillBox(190, 115, 450, 130, White, Red, SolidFill);
    SetPen(Black);
    DrawRectangle(190, 115, 450, 130);
    DrawTextIn(200, 120, Yellow, "    DIALING ");
    DrawTextIn(330, 120, Yellow, TextOf(PhoneBuffer.Phone));
    DrawTextIn(110, 140, Black, "          PICK UP THE PHONE WHEN IT IS DONE ");
    DrawTextIn(110, 150, Black, "          DIALING AND YOU HEAR IT RINGING.");
    DrawTextIn(110, 180, Black, "                 THEN PRESS ANY KEY");
}

} // namespace

// No status is looked at: the box shows and the port closes whatever the modem did.
void Dial() {
    CutPhone();
    ChoosePort();
    PrefixDialType();
    PreparePort();
    ModemCommand(CommPort, DialString);
    ShowDialingBox();
    GetKey();
    ConsumeEvent();
    ClosePort(CommPort);
}
