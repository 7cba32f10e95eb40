// What the data set cannot do is said on standard error, after the data tool's name.
#pragma once
#include <string>

// "paperlantern-data: line" on standard error.
void Complain(const std::string& line);
