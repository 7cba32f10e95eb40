/*
 * Turns the text of a test script into the queue of events that the headless back end plays.
 * LoadScript splits each line into a command word and its argument, finds the command in a table
 * and calls its parser, which returns an empty string or the reason the line is wrong. Parsers
 * append to the shared Script queue in line order. Date, time and fault lines ahead of the first
 * input act during loading instead, as nomouse does, so the script must be loaded before the
 * program reads the clock or resets the mouse. The first bad line stops the loading.
 */
#include "backends/headless/HeadlessState.h"

#include "host/Faults.h"
#include "host/Trace.h"
#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "pc/KeyTable.h"
#include "text/Ascii.h"
#include "text/CharacterFit.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace {

// MouseDriverRead casts coordinates to uint16_t, and this is the largest value that survives:
// 65536 would arrive as 0.
constexpr int MostPointerCoordinate = 65535;
// The mouse driver's button mask.
constexpr int LeftButton = 1, RightButton = 2, MiddleButton = 4, AllButtons = 7;

// The whole text must be a decimal number. For "12x" stoi stops after 2 of 3 characters, so the
// result is false, though value already holds 12. Text without digits or beyond the range of int
// makes stoi throw, which leaves value as it was.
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
    // Names are matched exactly, case included: "Esc" is found, "esc" is not.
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

// Both cases of a letter give the same key, so Ctrl+a and Ctrl+A are one combination. Anything but
// a letter gives nothing, which ParseKey uses as its test.
std::optional<PcKey> LetterKey(char letter) {
    static const PcKey Letters[26] = {
        PcKey::A, PcKey::B, PcKey::C, PcKey::D, PcKey::E, PcKey::F, PcKey::G, PcKey::H, PcKey::I,
        PcKey::J, PcKey::K, PcKey::L, PcKey::M, PcKey::N, PcKey::O, PcKey::P, PcKey::Q, PcKey::R,
        PcKey::S, PcKey::T, PcKey::U, PcKey::V, PcKey::W, PcKey::X, PcKey::Y, PcKey::Z};
    const char upper = AsciiUpper(letter);
    if (upper < 'A' || upper > 'Z') return std::nullopt;
    return Letters[upper - 'A'];
}

// A key name; returns false for an unknown name. A combination the BIOS gives nothing for
// (F11, F12, Ctrl+Up ...) parses but adds no event.
bool ParseKey(const std::string& name, int line) {
    // A break is queued as a kind of its own, since the back end acts on it as soon as it heads
    // the queue, without waiting for a key to be read. It is tested before the prefixes are
    // stripped, because "Break" alone is not in the name table and would be refused.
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
    // Prefixes may come in any order: "Ctrl+Shift+Left" sets two modifiers and leaves "Left". The
    // size tests demand something after the prefix, so a bare "Ctrl+" stays whole and is refused
    // below as unknown.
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
    // Named keys go first. A single printable character without modifiers then goes by its
    // character, so a and A stay different; a modified one must be a letter and goes by its key,
    // so Ctrl+5 is refused. A blank has to be written as Space.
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
    // An empty stroke is a valid combination that yields no keystroke; it is accepted and nothing
    // is queued.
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
    // The word is compared with the name of each kind in turn; reaching FaultKinds means that none
    // matched.
    int kind = 0;
    while (kind < FaultKinds && words[0] != FaultKindName(static_cast<FaultKind>(kind))) ++kind;
    if (kind == FaultKinds || !ParseInt(words[1], event.X) || event.X < 1) return false;
    const auto faultKind = static_cast<FaultKind>(kind);
    // An armed fault borrows the general fields: Value holds the kind, X the count N, which starts
    // at 1, and Y the error. ApplyFault reads them back in that order, so the two must change
    // together.
    event.Kind = ScriptKind::FaultArm;
    event.Value = kind;
    event.Y = DefaultFaultError(faultKind);
    // A third word replaces the kind's default error. FaultErrorNamed's 0 is taken as an unknown
    // name, and kill accepts no error at all.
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
    // Closes the current run, so that runs and refusals keep their order: "ab", a refused
    // character and "c" become Text, Refused, Text. An empty run must not be queued, because
    // TakeKey removes a Text event only after its last byte and would never remove one without
    // any.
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
    // The month is checked before DaysInMonth is called with it, and the event is filled only once
    // the whole date holds.
    if (y < 1 || m < 1 || m > MonthsInYear || d < 1 || d > DaysInMonth(y, m)) return false;
    event.Year = y;
    event.Month = m;
    event.Day = d;
    return true;
}

bool ParseTime(const std::string& text, ScriptEvent& event) {
    int h = 0, m = 0, s = 0;
    // Two numbers are enough, as the seconds keep their 0: "9:30" gives 9, 30 and 0, which
    // ApplyTime turns into 34200000 milliseconds after midnight.
    if (std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &s) < 2) return false;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return false;
    event.Hour = h;
    event.Minute = m;
    event.Second = s;
    return true;
}

// One line of the script as its command's parser sees it.
struct ScriptLine {
    int Number = 0;
    std::string Argument;           // the rest of the line after the command and a blank
    std::vector<std::string> Words; // the argument's words
    bool InputSeen = false;         // a key, typed text or pointer command came before it
};

// The line number goes with the event, because a failure during play, such as a wrong pixel, is
// reported by script line long after loading.
ScriptEvent EventOf(ScriptKind kind, const ScriptLine& line) {
    ScriptEvent event;
    event.Kind = kind;
    event.Line = line.Number;
    return event;
}

// A date, time or fault before the first input holds from the start; a later one from the
// wait it comes to.
void AtStartOrAtItsWait(const ScriptEvent& event, const ScriptLine& line,
                        void (*apply)(const ScriptEvent&)) {
    // Queued events act only when the program waits for input. A date queued ahead of the first
    // key would therefore miss every clock reading made before that wait.
    if (line.InputSeen)
        Script.push_back(event);
    else
        apply(event);
}

// Each parser adds its line's events (or acts at once) and says what is wrong, "" for nothing.

std::string KeyCommand(const ScriptLine& line) {
    if (line.Words.size() != 1 || !ParseKey(line.Words[0], line.Number))
        return "unknown key '" + line.Argument + "'";
    return {};
}

std::string TypeCommand(const ScriptLine& line) {
    // The raw argument is used instead of the words, so that runs of blanks are typed as written.
    AddTyping(line.Argument, line.Number);
    return {};
}

bool ParsePoint(const ScriptLine& line, ScriptEvent& event) {
    const std::vector<std::string>& words = line.Words;
    // Words after the second are left to the caller: click takes a button there, and move refuses
    // them.
    return words.size() >= 2 && ParseInt(words[0], event.X) && ParseInt(words[1], event.Y) &&
           event.X >= 0 && event.Y >= 0 && event.X <= MostPointerCoordinate &&
           event.Y <= MostPointerCoordinate;
}

std::string MoveCommand(const ScriptLine& line) {
    ScriptEvent event = EventOf(ScriptKind::Move, line);
    if (!ParsePoint(line, event)) return "expected X Y";
    if (line.Words.size() != 2) return "move takes X Y";
    Script.push_back(event);
    return {};
}

// left, right, middle or a mask of the three.
bool ParseButtons(const std::string& word, int& mask) {
    // A number adds up the buttons, so 3 is left and right together. 0 is accepted too, and reads
    // as a pointer position with no button down.
    if (word == "left")
        mask = LeftButton;
    else if (word == "right")
        mask = RightButton;
    else if (word == "middle")
        mask = MiddleButton;
    else if (!ParseInt(word, mask) || mask < 0 || mask > AllButtons)
        return false;
    return true;
}

std::string ClickCommand(const ScriptLine& line) {
    ScriptEvent event = EventOf(ScriptKind::Click, line);
    if (!ParsePoint(line, event)) return "expected X Y";
    // Left is the default and stands unless a third word replaces it.
    event.Value = LeftButton;
    if (line.Words.size() > 3) return "click takes X Y [BUTTON]";
    if (line.Words.size() == 3 && !ParseButtons(line.Words[2], event.Value))
        return "bad button '" + line.Words[2] + "'";
    Script.push_back(event);
    return {};
}

std::string ShotCommand(const ScriptLine& line) {
    // The whole argument is the file name, so it may contain blanks. Its ending is checked at
    // loading, before anything is played.
    const std::string& file = line.Argument;
    if (file.empty()) return "shot needs a file name";
    if (!file.ends_with(".png") && !file.ends_with(".ppm"))
        return "shot writes .png or .ppm, not '" + file + "'";
    ScriptEvent event = EventOf(ScriptKind::Shot, line);
    event.File = file;
    Script.push_back(event);
    return {};
}

std::string ExpectCommand(const ScriptLine& line) {
    const std::vector<std::string>& words = line.Words;
    ScriptEvent event = EventOf(ScriptKind::ExpectPixel, line);
    // Position and colour are range-checked here, so CheckPixel later asks only for pixels on the
    // screen. The comparison itself waits until play reaches the event.
    if (words.size() != 4 || words[0] != "pixel" || !ParseInt(words[1], event.X) ||
        !ParseInt(words[2], event.Y) || !ParseInt(words[3], event.Value) || event.X < 0 ||
        event.X >= ScreenWidth || event.Y < 0 || event.Y >= ScreenHeight || event.Value < 0 ||
        event.Value >= ColourCount)
        return "expected 'expect pixel X Y C'";
    Script.push_back(event);
    return {};
}

// date and time: one word, set from the start or at the wait the line comes to.
std::string ClockCommand(const ScriptLine& line, ScriptKind kind,
                         bool (*parse)(const std::string&, ScriptEvent&),
                         void (*apply)(const ScriptEvent&), const std::string& expected) {
    ScriptEvent event = EventOf(kind, line);
    // The parser fills the event in first; only a complete one is applied or queued.
    if (line.Words.size() != 1 || !parse(line.Words[0], event)) return "expected " + expected;
    AtStartOrAtItsWait(event, line, apply);
    return {};
}

std::string DateCommand(const ScriptLine& line) {
    return ClockCommand(line, ScriptKind::Date, ParseDate, ApplyDate, "date YYYY-MM-DD");
}

std::string TimeCommand(const ScriptLine& line) {
    return ClockCommand(line, ScriptKind::Time, ParseTime, ApplyTime, "time HH:MM[:SS]");
}

std::string NoMouseCommand(const ScriptLine& line) {
    // The flag is set while loading and not queued, so it holds for the whole run; a line after
    // the first input would wrongly suggest a change at that point.
    if (line.InputSeen) return "nomouse must come before the first input";
    NoMouse = true;
    return {};
}

std::string FaultCommand(const ScriptLine& line) {
    // FaultArm is only provisional: ParseFault sets the final kind, which differs for diskfull and
    // clear.
    ScriptEvent event = EventOf(ScriptKind::FaultArm, line);
    if (!ParseFault(line.Words, event))
        return "expected fault diskfull, fault clear, fault "
               "open|stat|read|list|link|close|write N "
               "[eio|enospc|eacces|emfile|eintr|enomem|eagain|erofs], or fault kill N";
    AtStartOrAtItsWait(event, line, ApplyFault);
    return {};
}

struct ScriptCommand {
    std::string_view Name;
    std::string (*Parse)(const ScriptLine& line);
    bool Input; // keys, text and the pointer: what comes after waits for the program
};

// A new command needs a parser and an entry here. Its Input flag decides whether later date, time
// and fault lines are queued or act at once.
constexpr ScriptCommand ScriptCommands[] = {
    {"key", KeyCommand, true},          {"type", TypeCommand, true},
    {"click", ClickCommand, true},      {"move", MoveCommand, true},
    {"shot", ShotCommand, false},       {"expect", ExpectCommand, false},
    {"date", DateCommand, false},       {"time", TimeCommand, false},
    {"nomouse", NoMouseCommand, false}, {"fault", FaultCommand, false},
};

// The result points into the constant table and stays valid; null means an unknown command.
const ScriptCommand* CommandNamed(std::string_view name) {
    for (const ScriptCommand& command : ScriptCommands)
        if (command.Name == name) return &command;
    return nullptr;
}

// Splits at any white space, so repeated blanks give no empty words.
std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream split(text);
    for (std::string word; split >> word;) words.push_back(word);
    return words;
}

} // namespace

bool LoadScript(const std::string& text, std::string& error) {
    std::istringstream lines(text);
    // One object serves all lines, so that the line count and InputSeen carry over; Argument and
    // Words are replaced for each command.
    ScriptLine line;
    for (std::string raw; std::getline(lines, raw);) {
        // Blank and comment lines are counted as well, so the numbers in messages match the
        // script's text.
        ++line.Number;
        // A carriage return left by a CR LF line ending would otherwise become part of the text
        // that type enters.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#') continue;
        const std::string body = raw.substr(start);
        // Only a space ends the command word; a tab there becomes part of the name. "click 10 20
        // left" gives the name "click" and the argument "10 20 left".
        const std::size_t space = body.find(' ');
        const std::string name = body.substr(0, space);
        line.Argument = space == std::string::npos ? "" : body.substr(space + 1);
        line.Words = WordsOf(line.Argument);
        const ScriptCommand* command = CommandNamed(name);
        const std::string why =
            command == nullptr ? "unknown command '" + name + "'" : command->Parse(line);
        // Events queued by earlier lines stay in Script when loading fails here.
        if (!why.empty()) {
            // What the script said is quoted with its control characters escaped.
            error = "script line " + std::to_string(line.Number) + ": " + TraceText(why);
            return false;
        }
        // Set by the command and not by what it queued: "key F11" adds no event, yet a date line
        // after it is still queued.
        if (command->Input) line.InputSeen = true;
    }
    return true;
}
