#include "exchange/CharacterFit.h"

#include <gtest/gtest.h>
