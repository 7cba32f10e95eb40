// A pseudo-terminal pair whose slave stands in for a modem's serial port: the port's
// variable names the slave while it lives, and the master reads what was sent.
#pragma once
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

struct PseudoModem {
    explicit PseudoModem(const char* variable = "PAPERLANTERN_COM1") : Variable(variable) {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) return;
        SlavePath = ptsname(Master);
        setenv(Variable, SlavePath.c_str(), 1);
    }
    ~PseudoModem() {
        unsetenv(Variable);
        if (Master >= 0) close(Master);
    }
    PseudoModem(const PseudoModem&) = delete;
    PseudoModem& operator=(const PseudoModem&) = delete;

    // Everything that arrives until the line has been quiet for a moment.
    std::string Received(int timeoutMs = 500) const {
        std::string bytes;
        char chunk[256];
        for (;;) {
            pollfd waiting{Master, POLLIN, 0};
            if (poll(&waiting, 1, timeoutMs) != 1 || (waiting.revents & POLLIN) == 0) break;
            ssize_t n = read(Master, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<std::size_t>(n));
            timeoutMs = 50;
        }
        return bytes;
    }
    // Once the slave is closed the master sees the hang-up.
    bool HungUp() const {
        pollfd waiting{Master, POLLIN, 0};
        return poll(&waiting, 1, 100) == 1 && (waiting.revents & POLLHUP) != 0;
    }

    const char* Variable;
    int Master = -1;
    std::string SlavePath;
};
