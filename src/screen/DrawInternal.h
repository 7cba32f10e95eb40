// Where the selection rectangle stands, for the drawing tests.
#pragma once
#include "screen/Draw.h"

extern HighlightState Highlight; // where the rectangle stands now
