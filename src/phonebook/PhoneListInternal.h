// The name comparison of find, for the list's tests.
#pragma once
#include <string>

// A name begins with key when it is at least as long and agrees character by character,
// the letters a-z taken as their capitals.
bool NameBeginsWith(const std::string& name, const std::string& key);
