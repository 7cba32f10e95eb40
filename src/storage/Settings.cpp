#include "storage/Settings.h"
#include "storage/SettingsInternal.h"

#include "host/Host.h"
#include "pc/Graphics.h"
#include "storage/IoStatus.h"
#include "storage/Numbers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

ConfigRecord Config{};
uint8_t PatternInUse = 0;

namespace {

constexpr std::size_t SettingsReadLimit = 64 * 1024; // far more than fifteen lines can hold
bool SettingsKept = false; // the file could not be read: it is not rewritten in this run
// What the file holds as this run last read or wrote it; empty before the first read.
std::optional<std::string> FileText;

// Reads a settings text field by field, as a Pascal text file reads: a text takes the rest of
// its line, a number skips blanks and line ends first. After a bad number every later
// field reads as 0 or empty.
struct ConfigReader {
    const std::string& Text;
    std::size_t Pos = 0;
    bool Failed = false;

    bool AtEnd() const { return Pos >= Text.size(); }
    bool AtLineEnd() const { return AtEnd() || Text[Pos] == '\r' || Text[Pos] == '\n'; }

    void SkipLineEnd() {
        if (!AtEnd() && Text[Pos] == '\r') ++Pos;
        if (!AtEnd() && Text[Pos] == '\n') ++Pos;
    }

    void SkipRestOfLine() {
        while (!AtLineEnd()) ++Pos;
        SkipLineEnd();
    }

    std::string ReadText(std::size_t width) {
        if (Failed) return {};
        std::string value;
        while (!AtLineEnd()) {
            if (value.size() < width) value.push_back(Text[Pos]);
            ++Pos;
        }
        SkipLineEnd();
        return value;
    }

    long ReadNumber() {
        if (Failed) return 0;
        while (!AtEnd() &&
               (Text[Pos] == ' ' || Text[Pos] == '\t' || Text[Pos] == '\r' || Text[Pos] == '\n'))
            ++Pos;
        if (AtEnd()) return 0;
        std::string token;
        while (!AtLineEnd() && Text[Pos] != ' ' && Text[Pos] != '\t') token.push_back(Text[Pos++]);
        long value = 0;
        if (!ParseNumber(token, value)) {
            Failed = true;
            return 0;
        }
        SkipRestOfLine();
        return value;
    }
};

} // namespace

void SetDefaultConfig() {
    Config = ConfigRecord{};
    Config.ReservedText1 = "";
    Config.BackgroundPattern = InterleaveFill;
    Config.ScreenBackground = Blue;
    Config.ScreenForeground = Black;
    Config.WindowBackground = LightGrey;
    Config.WindowForeground = Black;
    Config.BarColour = LightGrey;
    Config.ComPort = 1;
    Config.DialType = ToneDialing;
    Config.ReservedText2 = "";
    Config.ReservedText3 = " ";
    Config.ReservedNumber = 0;
    Config.MenuBarColour = DarkGrey;
    Config.MouseOff = MouseOn;
    Config.DisplayOption = BothOn;
}

void ParseConfig(const std::string& contents) {
    std::string text = contents.substr(0, contents.find('\x1A')); // Ctrl-Z ends the file
    ConfigReader in{text};
    auto byte = [&in] { return static_cast<uint8_t>(in.ReadNumber()); };
    Config.ReservedText1 = in.ReadText(ShortLineWidth);
    Config.BackgroundPattern = static_cast<uint16_t>(in.ReadNumber());
    Config.ScreenBackground = byte();
    Config.ScreenForeground = byte();
    Config.WindowBackground = byte();
    Config.WindowForeground = byte();
    Config.BarColour = byte();
    Config.ComPort = byte();
    Config.DialType = byte();
    Config.ReservedText2 = in.ReadText(LongLineWidth);
    Config.ReservedText3 = in.ReadText(ShortLineWidth);
    Config.ReservedNumber = byte();
    Config.MenuBarColour = byte();
    Config.MouseOff = static_cast<uint16_t>(in.ReadNumber());
    Config.DisplayOption = byte();
}

void RemoveStaleConfigCopies() {
    // A copy that cannot be removed now is removed at a later start; it is no settings file.
    (void)RemoveStaleReplacements(ConfigFileName);
}

void ReadConfig() {
    std::string contents;
    const int code = ReadWholeFile(ConfigFileName, contents, SettingsReadLimit);
    if (code == DosOk || code == DosFileNotFound) {
        if (code != DosOk) contents.clear();
        ParseConfig(contents);
        FileText = contents;
        return;
    }
    // A read again that fails gives what the file held when this run last read or wrote it.
    if (FileText) {
        ParseConfig(*FileText);
        return;
    }
    if (SettingsKept) return;
    // A file that is there but cannot be read at the start is never written over with what a
    // failed read gives: the defaults serve this run, and the file stays as the user left it.
    SetDefaultConfig();
    SettingsKept = true;
    std::fprintf(stderr,
                 "%s: %s cannot be read (error %d) in the data directory %s; the default "
                 "settings are used and changes are not saved in this run\n",
                 program_invocation_short_name, ConfigFileName, code, DataDirectoryName().c_str());
}

std::string ConfigText() {
    std::string text;
    auto line = [&text](const std::string& value) { text += value + "\r\n"; };
    auto number = [&line](unsigned value) { line(std::to_string(value)); };
    line(Config.ReservedText1.substr(0, ShortLineWidth));
    number(Config.BackgroundPattern);
    number(Config.ScreenBackground);
    number(Config.ScreenForeground);
    number(Config.WindowBackground);
    number(Config.WindowForeground);
    number(Config.BarColour);
    number(Config.ComPort);
    number(Config.DialType);
    line(Config.ReservedText2.substr(0, LongLineWidth));
    line(Config.ReservedText3.substr(0, ShortLineWidth));
    number(Config.ReservedNumber);
    number(Config.MenuBarColour);
    number(Config.MouseOff);
    number(Config.DisplayOption);
    return text;
}

void WriteConfig() {
    if (SettingsKept) return;
    const std::string text = ConfigText();
    NoteIoError(ReplaceFile(ConfigFileName, text));
    HaltOnIoError("WriteConfig");
    FileText = text;
}
