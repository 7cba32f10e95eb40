// The tab-separated lines of the files the programs keep for themselves (a commit's journal, a
// sync's state): a field may hold any byte, "%", tab and the line ends written as %25, %09,
// %0A and %0D.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string EscapedField(std::string_view text);
// A "%" not followed by two hexadecimal digits stands for itself.
std::string UnescapedField(std::string_view text);
// The fields of a line as they stand, still escaped.
std::vector<std::string> SplitFields(std::string_view line);

// A record number as such a file keeps it: decimal digits, never past what a file can hold.
bool ReadRecordNumber(std::string_view text, int64_t& value);

// Such a file ends with a line "end<TAB><the hash of all before it>", so that one cut short or
// damaged is told from one written whole.
std::string EndLineOf(uint64_t hashOfAllBefore);
// Whether the text ends with that line; at is where the line starts (the text before is whole).
bool EndsWithItsHash(std::string_view text, std::size_t& at);
