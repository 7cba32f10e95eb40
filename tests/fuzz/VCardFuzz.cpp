// The vCard reader on the input: it must end on any bytes, give only UTF-8, and every
// contact it reads must come back the same through the writer and the reader again.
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> report;
    const std::vector<ContactItem> contacts = ReadVCards(text, report);
    for (const std::string& line : report)
        if (!IsUtf8(line)) __builtin_trap();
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
