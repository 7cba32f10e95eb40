/*
 * Runs the data program through the shell and gathers its exit status and output, and builds the
 * records the tests write and compare. A record starts as zero bytes of its full size, and texts
 * are laid over it at fixed offsets, so unused places stay zero and whole records can be compared
 * byte for byte.
 */
#include "DataTool.h"

#include <cstdlib>
#include <sys/wait.h>

namespace {
constexpr std::size_t PhoneSize = 912, NoteSize = 1582, FieldSize = 81, NoteLineSize = 71;
constexpr std::size_t TitleSize = 81;
} // namespace

DataRun RunData(const TempDir& dir, const std::string& arguments, const std::string& prefix,
                const std::string& data) {
    // The arguments are not quoted, so the shell splits them into words. Both outputs go to files
    // in dir, which the next run overwrites.
    const std::string command = "cd '" + dir.Path() + "' && " + prefix +
                                " '" DATA_BINARY "' --data-dir '" + data + "' " + arguments +
                                " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    DataRun run;
    // A command ended by a signal has no exit status and gives -1.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = dir.Read("out.txt");
    run.Err = dir.Read("err.txt");
    return run;
}

// Each text is a length byte followed by its characters. Fields take 81 bytes, so the notes start
// at 486, and six notes of 71 bytes end at 912. A field must fit in 80 characters and a note in
// 70, or it runs into the next one.
std::string PhoneRecordWith(const std::vector<std::string>& fields,
                            const std::vector<std::string>& notes) {
    std::string record(PhoneSize, '\0');
    for (std::size_t i = 0; i < fields.size(); ++i) {
        record[i * FieldSize] = static_cast<char>(fields[i].size());
        record.replace(i * FieldSize + 1, fields[i].size(), fields[i]);
    }
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const std::size_t at = 6 * FieldSize + i * NoteLineSize;
        record[at] = static_cast<char>(notes[i].size());
        record.replace(at + 1, notes[i].size(), notes[i]);
    }
    return record;
}

// Body lines carry no length: line r starts at byte 82 + r * width, so at width 49 the third
// starts at 180. Byte 81 stays zero.
std::string PageWith(const std::string& title, const std::vector<std::string>& lines, int width) {
    std::string record(NoteSize, '\0');
    record[0] = static_cast<char>(title.size());
    record.replace(1, title.size(), title);
    for (std::size_t r = 0; r < lines.size(); ++r)
        record.replace(TitleSize + 1 + r * static_cast<std::size_t>(width), lines[r].size(),
                       lines[r]);
    return record;
}

std::string EmptyRecords(int count) {
    return std::string(NoteSize * static_cast<std::size_t>(count), '\0');
}

// n counts from 0. An n past the end of the file makes substr throw.
std::string RecordOf(const std::string& file, std::size_t size, int n) {
    return file.substr(static_cast<std::size_t>(n) * size, size);
}

// When one string is the start of the other, the difference is at the shorter one's end and its
// excerpt is empty. Bytes outside printable ASCII are shown in hex, so 200 becomes \xc8.
std::string Difference(const std::string& got, const std::string& wanted) {
    if (got == wanted) return {};
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
    constexpr std::size_t Shown = 24;
    const auto near = [&](const std::string& bytes) {
        std::string shown;
        for (std::size_t i = at; i < bytes.size() && i < at + Shown; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            shown += c >= ' ' && c < 127 ? std::string(1, static_cast<char>(c))
                                         : "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                               "0123456789abcdef"[c & 15];
        }
        return shown;
    };
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(wanted.size()) +
           ", first difference at byte " + std::to_string(at) + ": \"" + near(got) +
           "\" against \"" + near(wanted) + "\"";
}
