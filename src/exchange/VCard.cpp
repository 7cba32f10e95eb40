#include "exchange/VCard.h"
