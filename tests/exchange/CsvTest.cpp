#include "exchange/Csv.h"

#include <gtest/gtest.h>
