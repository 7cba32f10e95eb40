#include "exchange/VCard.h"

#include <gtest/gtest.h>
