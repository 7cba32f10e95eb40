// The help file from the input: loaded at start-up and searched for each screen's page.
#include "OrganiserRun.h"

#include <cstddef>
#include <cstdint>

namespace {

// Every screen's help, pages 1 to 8, each closed by the next key. Every data file is missing,
// so start-up shows nothing before the main screen.
constexpr const char* HelpScript = R"(date 1993-01-05
time 09:00
key h
key Space
key v
key h
key Space
key Esc
key c
key h
key Space
key Esc
key p
key h
key Space
key Esc
key n
key h
key Space
key Esc
key j
key h
key Space
key Esc
key t
key h
key Space
key Esc
key r
key h
key Space
key Esc
key Esc
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    RunOrganiserOnce({{"HELP.DAT", InputBytes(data, size)}}, HelpScript);
    return 0;
}
