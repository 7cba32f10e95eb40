// A scripted run refused the directory: the line on standard error is the whole report.
#include "host/Host.h"

void ShowRefusal(const std::string&) {}
