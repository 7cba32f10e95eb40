#include "backends/headless/HeadlessState.h"

#include "host/Faults.h"
#include "host/Trace.h"
#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "pc/KeyTable.h"
#include "text/CharacterFit.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace {

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool ParseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    std::size_t used = 0;
    try {
        value = std::stoi(text, &used, 10);
    } catch (...) {
        return false;
    }
    return used == text.size();
}

const std::map<std::string, PcKey>& KeyNames() {
    static const std::map<std::string, PcKey> names = {
        {"Space", PcKey::Space},
        {"Esc", PcKey::Esc},
        {"Enter", PcKey::Enter},
        {"Tab", PcKey::Tab},
        {"Backspace", PcKey::Backspace},
        {"Up", PcKey::Up},
        {"Down", PcKey::Down},
        {"Left", PcKey::Left},
        {"Right", PcKey::Right},
        {"Home", PcKey::Home},
        {"End", PcKey::End},
        {"PgUp", PcKey::PgUp},
        {"PgDn", PcKey::PgDn},
        {"Ins", PcKey::Ins},
        {"Del", PcKey::Del},
        {"F1", PcKey::F1},
        {"F2", PcKey::F2},
        {"F3", PcKey::F3},
        {"F4", PcKey::F4},
        {"F5", PcKey::F5},
        {"F6", PcKey::F6},
        {"F7", PcKey::F7},
        {"F8", PcKey::F8},
        {"F9", PcKey::F9},
        {"F10", PcKey::F10},
        {"KP0", PcKey::Keypad0},
        {"KP1", PcKey::Keypad1},
        {"KP2", PcKey::Keypad2},
        {"KP3", PcKey::Keypad3},
        {"KP4", PcKey::Keypad4},
        {"KP5", PcKey::Keypad5},
        {"KP6", PcKey::Keypad6},
        {"KP7", PcKey::Keypad7},
        {"KP8", PcKey::Keypad8},
        {"KP9", PcKey::Keypad9},
        {"KP.", PcKey::KeypadPeriod},
    };
    return names;
}

std::optional<PcKey> LetterKey(char letter) {
    static const PcKey Letters[26] = {
        PcKey::A, PcKey::B, PcKey::C, PcKey::D, PcKey::E, PcKey::F, PcKey::G, PcKey::H, PcKey::I,
        PcKey::J, PcKey::K, PcKey::L, PcKey::M, PcKey::N, PcKey::O, PcKey::P, PcKey::Q, PcKey::R,
        PcKey::S, PcKey::T, PcKey::U, PcKey::V, PcKey::W, PcKey::X, PcKey::Y, PcKey::Z};
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (upper < 'A' || upper > 'Z') return std::nullopt;
    return Letters[upper - 'A'];
}

// A key name; returns false for an unknown name. A combination the BIOS gives nothing for
// (F11, F12, Ctrl+Up ...) parses but adds no event.
bool ParseKey(const std::string& name, int line) {
    if (name == "Ctrl+Break") {
        ScriptEvent event;
        event.Kind = ScriptKind::Break;
        event.Line = line;
        Script.push_back(event);
        return true;
    }
    if (name == "F11" || name == "F12") return true;
    std::string rest = name;
    KeyModifiers modifiers;
    for (;;) {
        if (rest.rfind("Ctrl+", 0) == 0 && rest.size() > 5) {
            modifiers.Ctrl = true;
            rest = rest.substr(5);
        } else if (rest.rfind("Alt+", 0) == 0 && rest.size() > 4) {
            modifiers.Alt = true;
            rest = rest.substr(4);
        } else if (rest.rfind("Shift+", 0) == 0 && rest.size() > 6) {
            modifiers.Shift = true;
            rest = rest.substr(6);
        } else {
            break;
        }
    }
    std::optional<Keystroke> stroke;
    bool modified = modifiers.Ctrl || modifiers.Alt || modifiers.Shift;
    if (auto found = KeyNames().find(rest); found != KeyNames().end()) {
        stroke = BiosKeystroke(found->second, modifiers);
    } else if (rest == "F11" || rest == "F12") {
        stroke = std::nullopt;
    } else if (rest.size() == 1 && !modified && rest[0] > ' ' && rest[0] < 127) {
        stroke = CharacterKeystroke(static_cast<uint8_t>(rest[0]));
    } else if (rest.size() == 1 && modified && LetterKey(rest[0])) {
        stroke = BiosKeystroke(*LetterKey(rest[0]), modifiers);
    } else {
        return false;
    }
    if (stroke) {
        ScriptEvent event;
        event.Kind = ScriptKind::Key;
        event.Line = line;
        event.Key = *stroke;
        Script.push_back(event);
    }
    return true;
}

// fault diskfull | clear | KIND N [ERROR] (open, stat, read, list, link, close, write) | kill N
bool ParseFault(const std::vector<std::string>& words, ScriptEvent& event) {
    if (words.size() == 1 && (words[0] == "diskfull" || words[0] == "clear")) {
        event.Kind = words[0] == "diskfull" ? ScriptKind::FaultDiskFull : ScriptKind::FaultClear;
        return true;
    }
    if (words.size() < 2 || words.size() > 3) return false;
    int kind = 0;
    while (kind < FaultKinds && words[0] != FaultKindName(static_cast<FaultKind>(kind))) ++kind;
    if (kind == FaultKinds || !ParseInt(words[1], event.X) || event.X < 1) return false;
    const auto faultKind = static_cast<FaultKind>(kind);
    event.Kind = ScriptKind::FaultArm;
    event.Value = kind;
    event.Y = DefaultFaultError(faultKind);
    if (words.size() == 3) {
        event.Y = FaultErrorNamed(words[2]);
        if (event.Y == 0 || faultKind == FaultKind::Kill) return false;
    }
    return true;
}

// Typed text as the keyboard gives it: one event for each run of characters that have a form
// in code page 437, typed a character at a time, and one for each refused character.
void AddTyping(const std::string& text, int line) {
    ScriptEvent typing;
    typing.Kind = ScriptKind::Text;
    typing.Line = line;
    auto endRun = [&] {
        if (!typing.File.empty()) Script.push_back(typing);
        typing.File.clear();
    };
    for (const TypedCharacter& typed : FitTyped(text)) {
        if (!typed.Refused) {
            typing.File += typed.Bytes;
            continue;
        }
        endRun();
        ScriptEvent refused;
        refused.Kind = ScriptKind::Refused;
        refused.Line = line;
        Script.push_back(refused);
    }
    endRun();
}

bool ParseDate(const std::string& text, ScriptEvent& event) {
    int y = 0, m = 0, d = 0;
    char dash1 = 0, dash2 = 0;
    std::istringstream in(text);
    if (!(in >> y >> dash1 >> m >> dash2 >> d) || dash1 != '-' || dash2 != '-') return false;
    if (y < 1 || m < 1 || m > MonthsInYear || d < 1 || d > DaysInMonth(y, m)) return false;
    event.Year = y;
    event.Month = m;
    event.Day = d;
    return true;
}

bool ParseTime(const std::string& text, ScriptEvent& event) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) < 2) return false;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    event.Hour = h;
    event.Minute = m;
    event.Second = s;
    return true;
}

} // namespace

bool LoadScript(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    std::string raw;
    int line = 0;
    bool sawInput = false;
    while (std::getline(lines, raw)) {
        ++line;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#') continue;
        std::string body = raw.substr(start);
        std::size_t space = body.find(' ');
        std::string command = body.substr(0, space);
        std::string argument = space == std::string::npos ? "" : body.substr(space + 1);
        std::vector<std::string> words;
        std::istringstream split(argument);
        for (std::string word; split >> word;) words.push_back(word);
        // What the script said is quoted with its control characters escaped.
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(line) + ": " + TraceText(why);
            return false;
        };
        ScriptEvent event;
        event.Kind = ScriptKind::Key;
        event.Line = line;
        if (command == "key") {
            if (words.size() != 1 || !ParseKey(words[0], line))
                return fail("unknown key '" + argument + "'");
            sawInput = true;
        } else if (command == "type") {
            AddTyping(argument, line);
            sawInput = true;
        } else if (command == "click" || command == "move") {
            int x = 0, y = 0;
            if (words.size() < 2 || !ParseInt(words[0], x) || !ParseInt(words[1], y) || x < 0 ||
                y < 0 || x > 65535 || y > 65535)
                return fail("expected X Y");
            event.X = x;
            event.Y = y;
            if (command == "move") {
                if (words.size() != 2) return fail("move takes X Y");
                event.Kind = ScriptKind::Move;
            } else {
                event.Kind = ScriptKind::Click;
                event.Value = 1;
                if (words.size() == 3) {
                    if (words[2] == "left")
                        event.Value = 1;
                    else if (words[2] == "right")
                        event.Value = 2;
                    else if (words[2] == "middle")
                        event.Value = 4;
                    else if (!ParseInt(words[2], event.Value) || event.Value < 0 || event.Value > 7)
                        return fail("bad button '" + words[2] + "'");
                } else if (words.size() > 3) {
                    return fail("click takes X Y [BUTTON]");
                }
            }
            Script.push_back(event);
            sawInput = true;
        } else if (command == "shot") {
            if (argument.empty()) return fail("shot needs a file name");
            if (!EndsWith(argument, ".png") && !EndsWith(argument, ".ppm"))
                return fail("shot writes .png or .ppm, not '" + argument + "'");
            event.Kind = ScriptKind::Shot;
            event.File = argument;
            Script.push_back(event);
        } else if (command == "expect") {
            int x = 0, y = 0, c = 0;
            if (words.size() != 4 || words[0] != "pixel" || !ParseInt(words[1], x) ||
                !ParseInt(words[2], y) || !ParseInt(words[3], c) || x < 0 || x >= ScreenWidth ||
                y < 0 || y >= ScreenHeight || c < 0 || c >= ColourCount)
                return fail("expected 'expect pixel X Y C'");
            event.Kind = ScriptKind::ExpectPixel;
            event.X = x;
            event.Y = y;
            event.Value = c;
            Script.push_back(event);
        } else if (command == "date") {
            event.Kind = ScriptKind::Date;
            if (words.size() != 1 || !ParseDate(words[0], event))
                return fail("expected date YYYY-MM-DD");
            if (sawInput)
                Script.push_back(event);
            else
                ApplyDate(event);
        } else if (command == "time") {
            event.Kind = ScriptKind::Time;
            if (words.size() != 1 || !ParseTime(words[0], event))
                return fail("expected time HH:MM[:SS]");
            if (sawInput)
                Script.push_back(event);
            else
                ApplyTime(event);
        } else if (command == "nomouse") {
            if (sawInput) return fail("nomouse must come before the first input");
            NoMouse = true;
        } else if (command == "fault") {
            if (!ParseFault(words, event))
                return fail(
                    "expected fault diskfull, fault clear, fault "
                    "open|stat|read|list|link|close|write N "
                    "[eio|enospc|eacces|emfile|eintr|enomem|eagain|erofs], or fault kill N");
            if (sawInput)
                Script.push_back(event);
            else
                ApplyFault(event);
        } else {
            return fail("unknown command '" + command + "'");
        }
    }
    return true;
}
