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

// Every card of the text (any of the three versions, CR LF or LF, with or without a BOM).
// What does not fit an entry's fields (a second TEL or ADR, an EMAIL, ...) is kept as a note
// line; each such step and each card that could not be read is one line of report.
//
// The name comes from FN, else from N; the phone from the preferred TEL, else the first; the
// address from the preferred ADR, else the first (its post-office box and extended address
// before the street). The NOTE lines come first, then the kept lines in the card's order:
// "TEL cell: +1 555 0101", "ADR work: 1 Main St, Town, ST 12345, Peru", "Country: Peru",
// "EMAIL: x", "ORG: Acme, Sales", ... Properties without the user's data (VERSION, PRODID,
// REV, PHOTO, X-..., ...) go silently. Report lines name the card by its place in the text and
// its name: card 3 "Ann Smith": second TEL kept as a note line. A card with neither a name nor
// anything else to keep is reported and skipped; a card the text cuts off is read as far as
// it goes and reported. Every text that comes out is UTF-8 (bytes that are not are read as
// windows-1252).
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
