// FNV-1a of a text, 64 bits: how the files the programs keep for themselves (a commit's
// journal, a sync's state, the store of items) tell one written whole from one cut short or
// damaged, and how sync tells a changed item. A change detector, not a guard against anyone.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

uint64_t TextHash(std::string_view text);
// The hash of a text that comes in pieces: each piece hashed on from the hash of those before.
uint64_t TextHashOn(uint64_t before, std::string_view piece);
std::string HexOf(uint64_t value); // the 16 digits of a hash
// A hash of 16 hexadecimal digits read back; false for any other text.
bool ReadHexOf(std::string_view text, uint64_t& value);
