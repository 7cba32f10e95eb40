/*
 * Holds the groundwork the data tool's commands share: taking hold of the data directory,
 * splitting the command line into options and plain words, and reading paths, modules, dates and
 * the identity behind UIDs. The functions that can fail complain themselves and return false,
 * except ReadIsoDate, which leaves the message to its caller. ParseWords comes first, as the
 * checks on words and modules work on the ParsedWords it fills.
 */
#include "datatool/Shared.h"

#include "host/Host.h"
#include "model/Identity.h"
#include "model/Records.h"
#include "pc/Clock.h"
#include "text/Ascii.h"

// FromStart and Shown both build on this, so it has to be set before either is called.
std::string StartDirectory;

bool TakeDataDirectory(bool snapshots) {
    LockDataDirectory();
    // Done under the lock and before anything else, so that neither the snapshots nor the command
    // work on a half-made change.
    if (FinishInterruptedCommit() != DosOk) {
        Complain(std::string("cannot finish the change a stopped program left (") +
                 CommitJournalName + "): " + LastFileError());
        return false;
    }
    // A copy that cannot be removed now is one more for the next command; it changes no file.
    (void)RemoveStaleDataCopies();
    if (snapshots) StartDailySnapshots();
    return true;
}

std::string FromStart(const std::string& path) {
    // Empty and "-" pass through because Output::Open takes them for standard output.
    if (path.empty() || path[0] == '/' || path == "-") return path;
    return StartDirectory + "/" + path;
}

// The slash is part of the match: with a start of "/data/in", "/data/in/a.ics" is shown as "a.ics"
// while "/data/input/a.ics" stays whole.
std::string Shown(const std::string& path) {
    return path.rfind(StartDirectory + "/", 0) == 0 ? path.substr(StartDirectory.size() + 1) : path;
}

bool ParsedWords::Has(const std::string& name) const {
    for (const auto& option : Options)
        if (option.first == name) return true;
    return false;
}

// The last of repeated options wins. An option not given and one given an empty value both return
// "", and Has tells them apart.
std::string ParsedWords::Value(const std::string& name) const {
    std::string value;
    for (const auto& option : Options)
        if (option.first == name) value = option.second;
    return value;
}

bool ParseWords(const Words& words, const std::vector<KnownOption>& known, ParsedWords& parsed) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words shorter than three characters, "-" and "--" among them, count as plain words.
        if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
            parsed.Rest.push_back(word);
            continue;
        }
        const std::size_t equals = word.find('=');
        // With no '=', equals is npos and substr returns the whole word.
        const std::string name = word.substr(0, equals);
        const KnownOption* option = nullptr;
        for (const KnownOption& k : known)
            if (name == k.Name) option = &k;
        if (option == nullptr) {
            Complain("unknown option " + name + " (see --help)");
            return false;
        }
        std::string value;
        if (option->TakesValue) {
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < words.size()) {
                // The next word is taken as the value whatever it looks like, even when it begins
                // with "--".
                value = words[++i];
            } else {
                Complain(name + " needs a value");
                return false;
            }
        } else if (equals != std::string::npos) {
            Complain(name + " takes no value");
            return false;
        }
        parsed.Options.emplace_back(name, value);
    }
    return true;
}

bool NoWordsLeft(const ParsedWords& parsed, const char* command) {
    if (parsed.Rest.empty()) return true;
    Complain(std::string(command) + " takes no " + parsed.Rest[0] + " (see " + command +
             " --help)");
    return false;
}

bool OneWordLeft(const ParsedWords& parsed, const char* command, const char* wanted) {
    if (parsed.Rest.size() == 1) return true;
    Complain(std::string(command) + " wants one " + wanted + " (see " + command + " --help)");
    return false;
}

// Without a --module the list stays as it was, and SearchCommand reads an empty one as all
// modules. Repeats are kept, in the order given.
bool ModulesNamed(const ParsedWords& parsed, std::vector<Module>& modules) {
    for (const auto& [name, value] : parsed.Options) {
        if (name != "--module") continue;
        Module module{};
        if (!ModuleNamed(value, module)) {
            Complain("no module " + value + ": " + ModuleNames);
            return false;
        }
        modules.push_back(module);
    }
    return true;
}

bool ExportIdentity(std::string& identity) {
    // An identity that is there but cannot be read is no missing one: the UIDs made without
    // it would be another data set's.
    const int code = ReadDataSetIdentity(identity);
    if (code != DosOk && code != DosFileNotFound) {
        Complain(std::string("cannot read ") + IdentityFileName + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    if (code == DosFileNotFound) identity = DataSetIdentity(true);
    if (!identity.empty()) return true;
    // Without a file of its own, the identity comes from where the data is.
    Complain(std::string("cannot keep an identity in ") + IdentityFileName +
             " of the data directory; the UIDs are made from its path");
    // This still counts as success, but the identity now follows the directory's path, so UIDs
    // made from it change when the data is moved.
    identity = IdentityOfPath(DataDirectoryName());
    return true;
}

bool ReadIsoDate(const std::string& text, int& year, int& month, int& day) {
    constexpr std::size_t IsoDateSize = 10;
    if (text.size() != IsoDateSize || text[4] != '-' || text[7] != '-') return false;
    // Checking the digits first keeps std::stoi from throwing and from accepting a sign or a
    // blank.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!IsAsciiDigit(text[i])) return false;
    // The results are set before the range check, so they may be overwritten even when false is
    // returned: "2023-02-29" leaves day at 29 and fails, as that February has 28 days.
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(5, 2));
    day = std::stoi(text.substr(8, 2));
    return year >= 1 && month >= 1 && day >= 1 && day <= DaysInMonth(year, month);
}
