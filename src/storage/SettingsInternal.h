// The settings file's text, written and parsed, for its tests.
#pragma once
#include <string>

// The file's text for the present Config.
std::string ConfigText();
// Parses a settings file's text into Config, as ReadConfig does.
void ParseConfig(const std::string& text);
