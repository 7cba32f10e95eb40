// The tab-separated lines of the files the programs keep for themselves (a commit's journal, a
// sync's state): a field may hold any byte, "%", tab and the line ends written as %25, %09,
// %0A and %0D.
#pragma once
#include <string>
#include <string_view>
#include <vector>

std::string EscapedField(std::string_view text);
// A "%" not followed by two hexadecimal digits stands for itself.
std::string UnescapedField(std::string_view text);
// The fields of a line as they stand, still escaped.
std::vector<std::string> SplitFields(std::string_view line);
