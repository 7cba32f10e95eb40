// A CSV text from the input: its rows read, read again in pieces, written and read again, read
// in each encoding, its contacts read, and every field fitted into code page 437.
#include "exchange/Csv.h"
#include "text/CharacterFit.h"
#include "text/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A field's capacity as the phone book's longest field might have it.
constexpr std::size_t FitCapacity = 40;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The rows read back the same once written: no read field holds a CR, and a leading
    // empty line keeps a byte order mark at the start of the first field where it was.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> fields;
    CsvReader reader(text);
    while (reader.Next(fields)) rows.push_back(fields);
    std::string written = "\r\n";
    for (const auto& row : rows) written += CsvRow(row);
    CsvReader again(written);
    std::size_t count = 0;
    while (again.Next(fields)) {
        if (count >= rows.size() || fields != rows[count]) __builtin_trap();
        ++count;
    }
    if (count != rows.size()) __builtin_trap();

    // The same rows from the text in pieces of a size its first byte gives.
    CsvRows pieces;
    const std::size_t piece = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 16;
    count = 0;
    const auto take = [&] {
        while (pieces.Next(fields)) {
            if (count >= rows.size() || fields != rows[count]) __builtin_trap();
            ++count;
        }
    };
    for (std::size_t at = 0; at < text.size(); at += piece) {
        pieces.Add(text.substr(at, piece));
        take();
    }
    pieces.End();
    take();
    if (count != rows.size() && !pieces.TooLong()) __builtin_trap();

    // In every encoding, whole or in pieces: the same UTF-8, well-formed, and rows from it at
    // the separator its header has.
    for (const CsvEncoding told :
         {CsvEncoding::Found, CsvEncoding::Utf8, CsvEncoding::Utf16, CsvEncoding::Windows1252}) {
        CsvDecoding whole(told), inPieces(told);
        std::string wholeText, piecesText;
        whole.Add(text, wholeText);
        whole.End(wholeText);
        for (std::size_t at = 0; at < text.size(); at += piece)
            inPieces.Add(text.substr(at, piece), piecesText);
        inPieces.End(piecesText);
        // (A longer text is told from its first EncodingLook bytes in pieces, from all of it
        // whole.)
        if (text.size() <= CsvDecoding::EncodingLook &&
            (wholeText != piecesText || whole.Said != inPieces.Said ||
             whole.Failure != inPieces.Failure))
            __builtin_trap();
        for (std::size_t at = 0; at < wholeText.size();) {
            const Utf8Character c = DecodeUtf8(wholeText, at);
            if (!c.WellFormed) __builtin_trap();
            at += c.Length;
        }
        CsvRows found(FoundSeparator);
        found.Add(wholeText);
        found.End();
        while (found.Next(fields)) {}
    }

    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    ReadContactCsv(text, contacts, report);
    for (const ContactItem& contact : contacts) {
        for (const std::string* field : {&contact.Name, &contact.Phone, &contact.Street,
                                         &contact.City, &contact.State, &contact.Zip})
            if (FitToCp437(*field, FitCapacity).Bytes.size() > FitCapacity) __builtin_trap();
        for (const std::string& note : contact.Notes) FitToCp437(note, FitCapacity);
    }
    return 0;
}
