// The four-function calculator window.
#pragma once

void Calculator();
