#include "backends/posix/Posix.h"
#include "host/Host.h"

#include "host/Trace.h"
#include "text/CodePage437.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int CupsPrinterStopped = 5;

// libcups is loaded by hand at the first CUPS print instead of being linked: printing is the
// one feature that needs it, and linked it would load some 35 libraries at every start. The
// headers still give the types.
constexpr const char* CupsLibraryName = "libcups.so.2";

struct CupsCalls {
    decltype(&cupsGetNamedDest) GetNamedDest;
    decltype(&cupsFreeDests) FreeDests;
    decltype(&cupsGetOption) GetOption;
    decltype(&cupsCreateJob) CreateJob;
    decltype(&cupsStartDocument) StartDocument;
    decltype(&cupsCancelJob2) CancelJob2;
    decltype(&cupsWriteRequestData) WriteRequestData;
    decltype(&cupsFinishDocument) FinishDocument;
};

CupsCalls Calls{};       // libcups's functions, once it is loaded
bool CupsLoaded = false; // every one of them was found

template <typename Function> bool Bind(void* library, const char* name, Function& function) {
    void* symbol = dlsym(library, name);
    function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

// The CUPS functions; null when libcups cannot be loaded (it is tried again at the next use).
const CupsCalls* Cups() {
    if (CupsLoaded) return &Calls;
    void* library = dlopen(CupsLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        TraceLine("lpt1 cannot load libcups");
        return nullptr;
    }
    CupsLoaded = Bind(library, "cupsGetNamedDest", Calls.GetNamedDest) &&
                 Bind(library, "cupsFreeDests", Calls.FreeDests) &&
                 Bind(library, "cupsGetOption", Calls.GetOption) &&
                 Bind(library, "cupsCreateJob", Calls.CreateJob) &&
                 Bind(library, "cupsStartDocument", Calls.StartDocument) &&
                 Bind(library, "cupsCancelJob2", Calls.CancelJob2) &&
                 Bind(library, "cupsWriteRequestData", Calls.WriteRequestData) &&
                 Bind(library, "cupsFinishDocument", Calls.FinishDocument);
    if (CupsLoaded) return &Calls;
    TraceLine("lpt1 cannot load libcups");
    dlclose(library);
    return nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The destination as CUPS reports it now; null when there is none (or no libcups). Free with
// FreeDests.
cups_dest_t* CupsDestination(const std::string& name) {
    const CupsCalls* cups = Cups();
    if (cups == nullptr) return nullptr;
    return cups->GetNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(), nullptr);
}

bool OpenCups(PrinterChannel& printer, const std::string& name) {
    cups_dest_t* dest = CupsDestination(name);
    if (dest == nullptr) return false;
    printer.Kind = PrinterKind::Cups;
    printer.Target = dest->name;
    Calls.FreeDests(1, dest);
    return true;
}

bool OpenDevice(PrinterChannel& printer, const std::string& path) {
    // Without O_NONBLOCK the lp driver refuses to open a printer that is switched off.
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    printer.Kind = PrinterKind::Device;
    printer.Handle = fd;
    printer.Target = path;
    printer.UsbPrinter = path.find("usb") != std::string::npos;
    // A printer that goes off line fails the write instead of holding the program forever.
    if (!printer.UsbPrinter) ioctl(fd, LPABORT, 1);
    return true;
}

// A named pipe opens only while something reads it; one without a reader is no printer.
bool OpenPlainFile(PrinterChannel& printer, const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    printer.Kind = PrinterKind::PlainFile;
    printer.Handle = fd;
    printer.Target = path;
    return true;
}

bool OpenPath(PrinterChannel& printer, const std::string& path) {
    struct stat info {};
    bool exists = stat(path.c_str(), &info) == 0;
    if (exists && S_ISCHR(info.st_mode)) return OpenDevice(printer, path);
    if (!exists && StartsWith(path, "/dev/")) return false; // a device that is not there
    return OpenPlainFile(printer, path);
}

bool OpenDefault(PrinterChannel& printer) {
    if (OpenCups(printer, "")) return true;
    if (access("/dev/lp0", F_OK) == 0) return OpenDevice(printer, "/dev/lp0");
    return false;
}

uint8_t CupsStatus(const PrinterChannel& printer) {
    cups_dest_t* dest = CupsDestination(printer.Target);
    if (dest == nullptr) return PrinterUnusable;
    const char* state = Calls.GetOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        Calls.GetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    const char* reasons =
        Calls.GetOption("printer-state-reasons", dest->num_options, dest->options);
    std::string reasonText = reasons != nullptr ? reasons : "none";
    bool stopped = state != nullptr && std::atoi(state) == CupsPrinterStopped;
    bool refusing = accepting != nullptr && std::strcmp(accepting, "false") == 0;
    Calls.FreeDests(1, dest);
    if (!stopped && !refusing && CupsReasonsReady(reasonText)) return PrinterReady;
    return reasonText.find("media-empty") != std::string::npos ? 0x28 : 0x08;
}

uint8_t DeviceStatus(const PrinterChannel& printer) {
    int lpStatus = 0;
    if (ioctl(printer.Handle, LPGETSTATUS, &lpStatus) == 0)
        return BiosPrinterStatus(lpStatus, printer.UsbPrinter);
    // A character device that is no printer port (a serial printer, /dev/null) takes bytes.
    if (errno == ENOTTY || errno == EINVAL) return PrinterReady;
    return PrinterUnusable;
}

// Starts the job at its first byte, so a print command that sends nothing leaves no job. A CUPS
// channel is only ever chosen with libcups loaded.
int StartCupsJob(PrinterChannel& printer) {
    printer.Job =
        Calls.CreateJob(CUPS_HTTP_DEFAULT, printer.Target.c_str(), "PaperLantern", 0, nullptr);
    if (printer.Job <= 0) {
        printer.Job = -1;
        return DosAccessDenied;
    }
    if (Calls.StartDocument(CUPS_HTTP_DEFAULT, printer.Target.c_str(), printer.Job, "phone book",
                            CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE) {
        Calls.CancelJob2(CUPS_HTTP_DEFAULT, printer.Target.c_str(), printer.Job, 0);
        printer.Job = -1;
        return DosAccessDenied;
    }
    return 0;
}

int WriteCups(PrinterChannel& printer, std::string_view bytes) {
    if (printer.Job == 0) {
        int code = StartCupsJob(printer);
        if (code != 0) return code;
    }
    if (printer.Job < 0)
        return DosAccessDenied; // the job could not be started: every write of it fails
    std::string text = PrinterTextForCups(bytes);
    if (Calls.WriteRequestData(CUPS_HTTP_DEFAULT, text.data(), text.size()) != HTTP_STATUS_CONTINUE)
        return DosAccessDenied;
    return 0;
}

void FinishCupsJob(PrinterChannel& printer) {
    if (printer.Job > 0) {
        ipp_status_t status = Calls.FinishDocument(CUPS_HTTP_DEFAULT, printer.Target.c_str());
        TraceLine(status <= IPP_STATUS_OK_EVENTS_COMPLETE ? "lpt1 job sent" : "lpt1 job failed");
    }
    printer.Job = 0;
}

int WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorCode(errno);
        if (n == 0) return DosAccessDenied;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

void CloseChannel(PrinterChannel& printer) {
    if (printer.Kind == PrinterKind::Cups) FinishCupsJob(printer);
    if (printer.Handle >= 0) close(printer.Handle);
}

// Looks for the destination PAPERLANTERN_LPT1 names as things are now; the channel is left
// unusable when there is none.
void Choose(PrinterChannel& printer) {
    CloseChannel(printer);
    printer = PrinterChannel{};
    const char* setting = std::getenv("PAPERLANTERN_LPT1");
    std::string target = setting != nullptr ? setting : "";
    if (target.empty())
        OpenDefault(printer);
    else if (target == "cups")
        OpenCups(printer, "");
    else if (StartsWith(target, "cups:"))
        OpenCups(printer, target.substr(5));
    else
        OpenPath(printer, target);
}

} // namespace

uint8_t BiosPrinterStatus(int lpStatus, bool usbPrinter) {
    int port = lpStatus & 0xF8;
    // Bits 7 and 6 are reserved in the USB port status: an answering printer is idle.
    if (usbPrinter) port = (lpStatus & 0x38) | 0xC0;
    return static_cast<uint8_t>(port ^ 0x48);
}

bool CupsReasonsReady(std::string_view reasons) {
    std::size_t start = 0;
    while (start <= reasons.size()) {
        std::size_t comma = reasons.find(',', start);
        if (comma == std::string_view::npos) comma = reasons.size();
        std::string_view reason = reasons.substr(start, comma - start);
        bool harmless = reason.empty() || reason == "none" ||
                        (reason.size() > 7 && reason.ends_with("-report")) ||
                        (reason.size() > 8 && reason.ends_with("-warning"));
        if (!harmless) return false;
        start = comma + 1;
    }
    return true;
}

std::string PrinterTextForCups(std::string_view bytes) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        auto code = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0;
        bool control = (code > 0 && code < 32) || code == 127; // NUL goes as a blank
        if (i < bytes.size() && !control) continue;
        out += Cp437ToUtf8(bytes.substr(start, i - start));
        if (control) out.push_back(bytes[i]);
        start = i + 1;
    }
    return out;
}

void PrinterOpen(PrinterChannel& printer) {
    PrinterClose(printer);
    printer.Choice = PrinterChoice::AtFirstUse;
}

void PrinterClose(PrinterChannel& printer) {
    CloseChannel(printer);
    printer = PrinterChannel{};
}

int PrinterWrite(PrinterChannel& printer, std::string_view bytes) {
    if (bytes.empty()) return 0;
    if (printer.Choice == PrinterChoice::AtFirstUse) Choose(printer);
    int code = DosFileNotOpen;
    switch (printer.Kind) {
    case PrinterKind::None: break;
    case PrinterKind::Cups: code = WriteCups(printer, bytes); break;
    case PrinterKind::Device:
    case PrinterKind::PlainFile: code = WriteAll(printer.Handle, bytes); break;
    }
    TraceLine(code == 0 ? "lpt1 write " + TraceText(bytes)
                        : "lpt1 write failed " + std::to_string(code));
    return code;
}

uint8_t PrinterReadStatus(PrinterChannel& printer) {
    if (printer.Choice != PrinterChoice::Made) Choose(printer);
    uint8_t status = PrinterUnusable;
    switch (printer.Kind) {
    case PrinterKind::None: break;
    case PrinterKind::Cups: status = CupsStatus(printer); break;
    case PrinterKind::Device: status = DeviceStatus(printer); break;
    case PrinterKind::PlainFile: status = PrinterReady; break;
    }
    // A printer switched on later, a device plugged in later or a CUPS started later is
    // found at the next print.
    if (status != PrinterReady) printer.Choice = PrinterChoice::AtNextCheck;
    char line[24];
    std::snprintf(line, sizeof line, "lpt1 status %02X", status);
    TraceLine(line);
    return status;
}

// Devices and files take the bytes as they come; only CUPS needs the brackets.
void PrinterBeginJob(PrinterChannel& printer) {
    if (printer.Kind == PrinterKind::Cups) FinishCupsJob(printer);
}

void PrinterEndJob(PrinterChannel& printer) {
    if (printer.Kind == PrinterKind::Cups) FinishCupsJob(printer);
}
