#include "phonebook/serial/Dialing.h"

#include "phonebook/serial/SerialLayer.h"
#include "pc/Graphics.h"
#include "screen/Screen.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

std::string DialString;
uint16_t CommPort = 0;
uint16_t PortBase = 0;
uint8_t PortBuffer[2000 + 128];

namespace {

constexpr uint16_t InputQueueSize = 2000;
constexpr uint16_t OutputQueueSize = 128;
constexpr std::size_t DialStringLimit = 80;

uint8_t Irq = 0;

void ChoosePort() {
    if (Config.ComPort == 1) {
        CommPort = 1;
        PortBase = 0x3F8;
        Irq = 4;
    }
    if (Config.ComPort == 2) {
        CommPort = 2;
        PortBase = 0x2F8;
        Irq = 3;
    }
}

void CutPhone() {
    std::string phone = TextOf(PhoneBuffer.Phone);
    DialString = phone.substr(0, phone.find(' '));
}

void PrefixDialType() {
    if (Config.DialType == 0) DialString = "DT" + DialString;
    if (Config.DialType == 1) DialString = "DP" + DialString;
    if (DialString.size() > DialStringLimit) DialString.resize(DialStringLimit);
}

void PreparePort() {
    OpenPort(CommPort, InputQueueSize, OutputQueueSize, Irq, PortBase, PortBuffer);
    SetLineParameter(CommPort, 1, 4); // 1200 baud
    SetLineParameter(CommPort, 2, 0); // no parity
    SetLineParameter(CommPort, 3, 3); // 8 data bits
    SetLineParameter(CommPort, 4, 0); // 1 stop bit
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
    MouseButton = 0;
    KeyChar = 0;
    ClosePort(CommPort);
}
