/*
 * Sends one prefixed line to standard error, percent signs printed as they are.
 */
#include "model/Complain.h"

#include <cstdio>

void Complain(const std::string& line) {
    std::fprintf(stderr, "paperlantern-data: %s\n", line.c_str());
}
