// The vCard reader on the input: it must end on any bytes, give only UTF-8, read the same in
// pieces as whole, and every contact it reads must come back the same through the writer and
// the reader again.
#include "exchange/VCard.h"

#include "../exchange/Utf8Check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool AllUtf8(const ContactItem& c) {
    bool ok = IsUtf8(c.Uid) && IsUtf8(c.Name) && IsUtf8(c.Phone) && IsUtf8(c.Street) &&
              IsUtf8(c.City) && IsUtf8(c.State) && IsUtf8(c.Zip);
    for (const std::string& line : c.Notes) ok = ok && IsUtf8(line);
    return ok;
}

// The contact as the writer keeps it: note lines only when one of them has text.
ContactItem AsWritten(ContactItem c) {
    bool text = false;
    for (const std::string& line : c.Notes) text = text || !line.empty();
    if (!text) c.Notes.clear();
    return c;
}

bool Same(const ContactItem& a, const ContactItem& b) {
    return a.Uid == b.Uid && a.Name == b.Name && a.Phone == b.Phone && a.Street == b.Street &&
           a.City == b.City && a.State == b.State && a.Zip == b.Zip && a.Notes == b.Notes;
}

bool HasData(const ContactItem& c) {
    return !c.Name.empty() || !c.Phone.empty() || !c.Street.empty() || !c.City.empty() ||
           !c.State.empty() || !c.Zip.empty() || !c.Notes.empty();
}

// The text read in pieces of a size its first byte gives, as an import reads a file in blocks.
std::vector<ContactItem> ReadInPieces(std::string_view text, std::vector<std::string>& report) {
    std::vector<ContactItem> contacts;
    VCardReading reading(
        report, [&](ContactItem& contact, std::size_t) { contacts.push_back(std::move(contact)); });
    const std::size_t size = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 16;
    for (std::size_t at = 0; at < text.size(); at += size) reading.Read(text.substr(at, size));
    reading.End();
    return contacts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> report;
    const std::vector<ContactItem> contacts = ReadVCards(text, report);
    for (const std::string& line : report)
        if (!IsUtf8(line)) __builtin_trap();
    std::vector<std::string> piecesReport;
    const std::vector<ContactItem> pieces = ReadInPieces(text, piecesReport);
    if (piecesReport != report || pieces.size() != contacts.size()) __builtin_trap();
    for (std::size_t i = 0; i < contacts.size(); ++i)
        if (!Same(pieces[i], contacts[i])) __builtin_trap();
    for (const ContactItem& contact : contacts) {
        if (!AllUtf8(contact)) __builtin_trap();
        // A UID has no way to carry a CR through a card; nothing else can hold one.
        if (contact.Uid.find('\r') != std::string::npos) continue;
        const ContactItem written = AsWritten(contact);
        if (!HasData(written)) continue;
        std::vector<std::string> again;
        const std::vector<ContactItem> back = ReadVCards(WriteVCard(written), again);
        if (back.size() != 1 || !Same(back[0], written)) __builtin_trap();
    }
    return 0;
}
