// The drawing state and single pixels, for the graphics page's tests.
#pragma once

int PenColour();
int CurrentFillPattern();
int CurrentFillColour();
void PutPixel(int x, int y, int colour);
