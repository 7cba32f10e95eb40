// Reaching a phone entry without stepping: the paged list and the find by name prefix.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Record numbers of the entries the last find matched, in file order.
extern std::vector<int64_t> Matches;
// The next place of Matches to fill while FindMatches runs: the matches so far.
extern int64_t MatchCount;

void ListPhoneBook();
void FindEntries();
// Fills Matches with every entry whose name begins with key; CurrentRecord is kept.
void FindMatches(const std::string& key);
// A name begins with key when it is at least as long and agrees character by character,
// the letters a-z taken as their capitals.
bool NameBeginsWith(const std::string& name, const std::string& key);
