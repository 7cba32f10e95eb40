#include "exchange/CharacterFit.h"
