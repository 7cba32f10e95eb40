#include "exchange/Csv.h"
