// A headless script from the input, parsed and thrown away; nothing runs.
#include "OrganiserRun.h"

#include "backends/headless/Script.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ResetOrganiserState();
    std::string error;
    LoadScript(InputBytes(data, size), error);
    // The commands before the first input set the clock, the mouse and faults at once.
    ResetOrganiserState();
    return 0;
}
