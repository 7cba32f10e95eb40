// vCard (RFC 6350 4.0 written; 4.0, 3.0 and the 2.1 of older phones read). No well-kept
// C or C++ library reads vCards without a whole desktop stack, so this small codec is our own.
#pragma once
#include "model/Items.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One card, version 4.0, lines ended by CR LF and folded at 75 octets: UID (when the item
// has one), FN, N, TEL, ADR and NOTE (the note lines joined by newlines), each only when
// it has text.
std::string WriteVCard(const ContactItem& contact);

// The card of a contact from elsewhere (its Origin) with only the fields named by changed
// (ItemField bits) replaced by now's: FieldName its FN and N (N made as WriteVCard makes it),
// FieldPhone the TEL the reading took as the phone (its parameters and group kept; added when
// the card had none, removed when now has no phone), FieldStreet/City/State/Zip those parts
// of the ADR the reading took (a new street clears the box and extended parts read before
// it), FieldNote the NOTE (now's note lines joined by newlines; added or removed as needed).
// Every other line stays as it came, byte for byte. A line rewritten is written in the card's
// version (2.1 values in quoted-printable UTF-8 where they need it) and with its line ends,
// folded at 75 octets.
std::string PatchVCard(std::string_view original, const ContactItem& now, unsigned changed);

// Every card of the text (any of the three versions, CR LF or LF, with or without a BOM).
// Each contact's Origin is its card's text from BEGIN:VCARD to END:VCARD as it came.
//
// The name comes from FN, else from N; the phone from the preferred TEL, else the first; the
// address from the preferred ADR, else the first (its post-office box and extended address
// before the street); Notes are the NOTE's lines. What has no field goes to Kept, in the
// card's order, with its TYPEs and group label in the label: further TELs, EMAILs and IMPPs
// ("TEL cell", "EMAIL work"), an ADR's country ("Country") and further ADRs ("ADR work"),
// the rest (BDAY, ORG, TITLE, URL, ...; a group card as "KIND: group"). The model lays them
// on the note lines and says so. Properties without the user's data (VERSION, PRODID, REV,
// KIND:individual, ...) go silently; every other one kept nowhere (PHOTO, LOGO, SOUND, KEY,
// MEMBER, phonetic names and other X- properties) is a line of report that names the card by
// its place in the text and its name: card 3 "Ann Smith": PHOTO not kept. A card with
// neither a name nor anything else to keep is reported and skipped; a card the text cuts off
// is read as far as it goes and reported. Every text that comes out is UTF-8 (bytes that are
// not are read as windows-1252).
std::vector<ContactItem> ReadVCards(std::string_view text, std::vector<std::string>& report);

// The same reading of a text that comes in pieces of any size, so that a file of any length is
// read in the memory of its largest card: each contact is handed over, with the number of its
// card in the whole text, as soon as the line that ends it has come, and the report lines of
// that card are in the report before it. Read and then End give what ReadVCards gives for the
// pieces joined.
class VCardReading {
  public:
    using Taker = std::function<void(ContactItem& contact, std::size_t card)>;
    VCardReading(std::vector<std::string>& report, Taker take);
    ~VCardReading();
    VCardReading(const VCardReading&) = delete;
    VCardReading& operator=(const VCardReading&) = delete;

    void Read(std::string_view piece);
    void End(); // the text is whole: the last card is read

  private:
    struct State;
    std::unique_ptr<State> Is;
};
