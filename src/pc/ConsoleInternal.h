// Where the console's cursor stands and what colours it writes in, for its tests.
#pragma once

int ConsoleColumn();
int ConsoleRow();
