// The headless back end: input from the script, a virtual clock, effects into the trace.
#include "backends/headless/HeadlessState.h"

#include "host/Faults.h"
#include "host/Host.h"
#include "host/Trace.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"
#include "pc/KeyTable.h"
#include "pc/Screenshot.h"

#include <cstdio>
#include <string>

std::deque<ScriptEvent> Script;
bool NoMouse = false;

namespace {

// The virtual clock: a date and the milliseconds since its midnight.
int ClockYear = 1993, ClockMonth = 1, ClockDay = 5;
long long ClockMs = 9LL * 3600 * 1000;

// The pointer starts where a mouse driver's reset puts it: the middle of the screen.
uint16_t PointerX = ScreenWidth / 2, PointerY = ScreenHeight / 2;

void AdvanceClock(long long ms) {
    ClockMs += ms;
    while (ClockMs >= static_cast<long long>(MsPerDay)) {
        ClockMs -= static_cast<long long>(MsPerDay);
        if (++ClockDay > DaysInMonth(ClockYear, ClockMonth)) {
            ClockDay = 1;
            if (++ClockMonth > MonthsInYear) {
                ClockMonth = 1;
                ++ClockYear;
            }
        }
    }
}

[[noreturn]] void ScriptFailure(int code, const std::string& message) {
    std::fprintf(stderr, "paperlantern-headless: %s\n", message.c_str());
    Halt(code);
}

void CheckPixel(const ScriptEvent& event) {
    int found = GetPixel(event.X, event.Y);
    if (found != event.Value)
        ScriptFailure(ExitExpectFailed,
                      "script line " + std::to_string(event.Line) + ": expected pixel (" +
                          std::to_string(event.X) + ", " + std::to_string(event.Y) + ") colour " +
                          std::to_string(event.Value) + ", found " + std::to_string(found));
}

// A refused key's beep: the host speaker's, in the organiser's tone and length, as a back end
// builds on the host contract and the PC, never on the screens above them.
void BeepRefusal() {
    ToneOn(BeepHertz);
    HostDelay(BeepMs);
    ToneOff();
}

bool BreakPending = false; // a Ctrl+Break of the script has been pressed, not yet acted on
bool BreakForced = false;  // a second one came while the first was pending

// A Ctrl+Break at the head of the script is pressed at once, as the key interrupts.
void TakeBreaks() {
    while (!Script.empty() && Script.front().Kind == ScriptKind::Break) {
        if (BreakPending) BreakForced = true;
        BreakPending = true;
        Script.pop_front();
    }
}

// Runs the commands that act when the program waits, up to the next input event.
void ActOnWaitCommands() {
    TakeBreaks();
    while (!Script.empty()) {
        const ScriptEvent& event = Script.front();
        switch (event.Kind) {
        case ScriptKind::Shot:
            if (!SaveScreenshot(event.File))
                ScriptFailure(ExitBadScript, "script line " + std::to_string(event.Line) +
                                                 ": cannot write " + event.File);
            break;
        case ScriptKind::ExpectPixel: CheckPixel(event); break;
        case ScriptKind::Refused: BeepRefusal(); break;
        case ScriptKind::Date: ApplyDate(event); break;
        case ScriptKind::Time: ApplyTime(event); break;
        case ScriptKind::FaultDiskFull:
        case ScriptKind::FaultClear:
        case ScriptKind::FaultArm: ApplyFault(event); break;
        default: return;
        }
        Script.pop_front();
        TakeBreaks();
    }
}

bool HeadIs(ScriptKind kind) {
    return !Script.empty() && Script.front().Kind == kind;
}

// The next keystroke of the script, keys and typed text alike.
bool HeadIsKey() {
    return HeadIs(ScriptKind::Key) || HeadIs(ScriptKind::Text);
}

Keystroke TakeKey() {
    ScriptEvent& event = Script.front();
    if (event.Kind == ScriptKind::Key) {
        const Keystroke key = event.Key;
        Script.pop_front();
        return key;
    }
    const auto typed = static_cast<std::size_t>(event.Value++);
    const Keystroke key = CharacterKeystroke(static_cast<uint8_t>(event.File[typed]));
    if (typed + 1 == event.File.size()) Script.pop_front();
    return key;
}

bool HeadIsPointer() {
    return HeadIs(ScriptKind::Click) || HeadIs(ScriptKind::Move);
}

[[noreturn]] void ScriptEnded() {
    ScriptFailure(ExitScriptEnded, "the script ended while the program waits for input");
}

} // namespace

void ApplyDate(const ScriptEvent& event) {
    ClockYear = event.Year;
    ClockMonth = event.Month;
    ClockDay = event.Day;
}

void ApplyTime(const ScriptEvent& event) {
    ClockMs = ((event.Hour * 60LL + event.Minute) * 60LL + event.Second) * 1000LL;
}

void ApplyFault(const ScriptEvent& event) {
    switch (event.Kind) {
    case ScriptKind::FaultDiskFull: SetDiskFullFault(true); break;
    case ScriptKind::FaultArm:
        ArmFault(static_cast<FaultKind>(event.Value), event.X, event.Y);
        break;
    default: ClearFaults(); break;
    }
}

void OpenTrace(const std::string& path) {
    if (!OpenTraceFile(path)) {
        std::fprintf(stderr, "paperlantern-headless: cannot write %s\n", path.c_str());
        std::exit(ExitBadScript);
    }
}

// Keyboard

bool KeystrokeWaiting() {
    ActOnWaitCommands();
    return HeadIsKey();
}

Keystroke ReadKeystroke() {
    for (;;) {
        ActOnWaitCommands();
        if (BreakPending) return {0, 0};
        if (Script.empty()) ScriptEnded();
        if (HeadIsKey()) break;
        Script.pop_front(); // a click while only the keyboard is read does nothing
    }
    return TakeKey();
}

// Scripted keys are typed later, one by one, so none is ever waiting to be thrown away.
void FlushKeyboard() {}

bool CtrlBreakPending() {
    TakeBreaks();
    return BreakPending;
}

bool CtrlBreakForced() {
    TakeBreaks();
    return BreakForced;
}

void WaitForInput(bool mouseToo) {
    for (;;) {
        ActOnWaitCommands();
        if (BreakPending) return;
        if (Script.empty()) ScriptEnded();
        if (mouseToo || !HeadIsPointer()) return;
        Script.pop_front();
    }
}

// Mouse

bool MouseDriverReset() {
    PointerX = ScreenWidth / 2;
    PointerY = ScreenHeight / 2;
    return !NoMouse;
}

void MouseDriverShow() {}
void MouseDriverHide() {}

void MouseDriverRead(uint16_t& buttons, uint16_t& x, uint16_t& y) {
    ActOnWaitCommands();
    buttons = 0;
    if (HeadIsPointer()) {
        const ScriptEvent& event = Script.front();
        PointerX = static_cast<uint16_t>(event.X);
        PointerY = static_cast<uint16_t>(event.Y);
        if (event.Kind == ScriptKind::Click) buttons = static_cast<uint16_t>(event.Value);
        Script.pop_front();
    }
    x = PointerX;
    y = PointerY;
}

// Speaker, clock, display

void ToneOn(int hertz) {
    TraceLine(hertz == BeepHertz ? std::string("beep") : "tone " + std::to_string(hertz));
}
void ToneOff() {}

HostDateTime HostNow() {
    auto ms = static_cast<int>(ClockMs);
    return {ClockYear,       ClockMonth,     ClockDay, ms / 3600000,
            ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

void HostDelay(int milliseconds) {
    TraceLine("delay " + std::to_string(milliseconds));
    AdvanceClock(milliseconds);
}

int OpenDisplay() {
    return 0;
}
void CloseDisplay() {}
const char* DisplayErrorDetail() {
    return "";
}
