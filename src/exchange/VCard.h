// vCard (RFC 6350 4.0 written; 4.0, 3.0 and the 2.1 of older phones read). No well-kept
// C or C++ library reads vCards without a whole desktop stack, so this small codec is our own.
#pragma once
#include "exchange/Items.h"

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
std::vector<ContactItem> ReadVCards(std::string_view text, std::vector<std::string>& report);
