// The SDL window: opening it, showing the framebuffer, the event pump.
#include "backends/sdl/SdlBackend.h"

#include "host/Host.h"
#include "pc/Graphics.h"
#include "pc/Screenshot.h"
#include "pc/Version.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int WindowHeight = ShownHeight; // the screen shown at 4:3, per scale step
constexpr int DefaultScale = 2;
constexpr int MaxScale = 8;
// Beyond this the pre-scaled texture only costs memory; linear scaling does the rest.
constexpr int MaxPrescale = 8;
constexpr Uint64 NoticeMs = 2000; // how long the title names a saved screenshot
// A title bar and borders, where the desktop does not tell the frame it draws.
constexpr int FrameAllowanceWidth = 16;
constexpr int FrameAllowanceHeight = 48;

SDL_Window* Window = nullptr;
SDL_Renderer* Renderer = nullptr;
SDL_Texture* FrameTexture = nullptr;  // 640x350, the framebuffer in RGB
SDL_Texture* ScaledTexture = nullptr; // a whole multiple of it, drawn nearest-neighbour
int ScaledX = 0, ScaledY = 0;         // its multiples
bool ScaledUnavailable = false;       // the renderer has no target textures

// What the window shows, to skip presenting an unchanged screen.
uint8_t Shown[ScreenHeight][ScreenWidth];
bool ShowAgain = true; // exposed, resized or reset: present even when unchanged

// When the title goes back from a notice to the banner; 0 while it shows the banner.
Uint64 NoticeEnd = 0;

std::string ErrorDetail;

// The window size asked for: 640N x 480N with PAPERLANTERN_SCALE=N (1-8), else 1280x960.
int WindowScale() {
    const char* text = std::getenv("PAPERLANTERN_SCALE");
    if (text == nullptr || *text == '\0') return DefaultScale;
    char* end = nullptr;
    long scale = std::strtol(text, &end, 10);
    if (*end != '\0' || scale < 1 || scale > MaxScale) return DefaultScale;
    return static_cast<int>(scale);
}

// The largest whole scale up to the one asked for whose window, with the frame the desktop
// draws around it, fits the area; 1 when none does.
int FittingScale(int asked, const SDL_Rect& area, int frameWidth, int frameHeight) {
    int scale = asked;
    while (scale > 1 && (ScreenWidth * scale + frameWidth > area.w ||
                         WindowHeight * scale + frameHeight > area.h))
        --scale;
    return scale;
}

// The scale for a window centred on the first display, which SDL opens it on.
int StartScale() {
    int scale = WindowScale();
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) == 0) scale = FittingScale(scale, area, 0, 0);
    return scale;
}

// Once the window is there its display and frame are known: a window that with its frame
// is larger than that display's usable area (panels and docks taken off) is made smaller.
void ShrinkToDesktop(int scale) {
    int display = SDL_GetWindowDisplayIndex(Window);
    SDL_Rect area{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &area) != 0) return;
    // The window manager tells the frame as it maps the window; its word is in the queue.
    SDL_PumpEvents();
    int top = 0, left = 0, bottom = 0, right = 0;
    int frameWidth = FrameAllowanceWidth, frameHeight = FrameAllowanceHeight;
    if (SDL_GetWindowBordersSize(Window, &top, &left, &bottom, &right) == 0) {
        frameWidth = left + right;
        frameHeight = top + bottom;
    }
    int fitting = FittingScale(scale, area, frameWidth, frameHeight);
    if (fitting == scale) return;
    SDL_SetWindowSize(Window, ScreenWidth * fitting, WindowHeight * fitting);
    SDL_SetWindowPosition(Window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

bool FullScreen() {
    return (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN) != 0;
}

// In a window the desktop keeps its own keys (window switching and the like); in full screen
// every key, Alt+Tab and Alt+F10 among them, comes to the program.
void GrabKeyboardInFullScreen() {
    SDL_SetWindowKeyboardGrab(Window, FullScreen() ? SDL_TRUE : SDL_FALSE);
}

void ShowNotice(const std::string& text) {
    SDL_SetWindowTitle(Window, (std::string(VersionBanner) + " - " + text).c_str());
    NoticeEnd = SDL_GetTicks64() + NoticeMs;
}

void EndNoticeWhenDue() {
    if (NoticeEnd == 0 || Window == nullptr || SDL_GetTicks64() < NoticeEnd) return;
    NoticeEnd = 0;
    SDL_SetWindowTitle(Window, std::string(VersionBanner).c_str());
}

// Milliseconds until the notice ends, or -1 when the title shows the banner.
int NoticeWaitMs() {
    if (NoticeEnd == 0) return -1;
    Uint64 now = SDL_GetTicks64();
    return now >= NoticeEnd ? 0 : static_cast<int>(NoticeEnd - now);
}

bool NameListed(const char* list, const char* name) {
    std::string text = list;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        if (SDL_strcasecmp(item.c_str(), name) == 0) return true;
        start = comma + 1;
    }
    return false;
}

// SDL's offscreen and dummy drivers show nothing; without a display they are a failure.
bool RealDisplay(const char* driver) {
    if (driver == nullptr) return false;
    if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0)
        return true;
    const char* requested = SDL_getenv("SDL_VIDEODRIVER");
    return requested != nullptr && NameListed(requested, driver);
}

// Whether OpenGL would be drawn by the processor. Mesa then rasterises in software with a
// thread per core: some 250 ms and 80 MB more at start than SDL's software renderer, which
// draws the same picture. Without a GPU render node (or with Mesa told to draw in software)
// that is known before any OpenGL is loaded.
bool NoGpu() {
    const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced != nullptr && *forced != '\0' && std::strcmp(forced, "0") != 0 &&
        SDL_strcasecmp(forced, "false") != 0)
        return true;
    if (access("/dev/nvidiactl", F_OK) == 0) return false; // the vendor's own driver
    DIR* nodes = opendir("/dev/dri");
    if (nodes == nullptr) return true;
    bool renderNode = false;
    while (const dirent* entry = readdir(nodes))
        if (std::string_view(entry->d_name).starts_with("renderD")) renderNode = true;
    closedir(nodes);
    return !renderNode;
}

// With a GPU node there, the OpenGL renderer's own name still tells a software rasteriser.
bool SoftwareOpenGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
    if (std::string_view(info.name).find("opengl") == std::string_view::npos) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned int GlRenderer = 0x1F01; // GL_RENDERER
    const unsigned char* name = getString(GlRenderer);
    if (name == nullptr) return false;
    std::string_view text(reinterpret_cast<const char*>(name));
    for (std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (text.find(soft) != std::string_view::npos) return true;
    return false;
}

SDL_Renderer* CreateSoftwareRenderer() {
    // SDL would otherwise show the software renderer's surface through an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
}

// SDL's own choice on a GPU; its software renderer where OpenGL would be drawn by the
// processor anyway. SDL_RENDER_DRIVER, when set, is left to choose.
SDL_Renderer* CreateRenderer() {
    const bool chosenByUser = SDL_getenv("SDL_RENDER_DRIVER") != nullptr;
    if (!chosenByUser && NoGpu())
        if (SDL_Renderer* software = CreateSoftwareRenderer()) return software;
    SDL_Renderer* renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(Window, -1, 0);
    if (renderer == nullptr || chosenByUser || !SoftwareOpenGl(renderer)) return renderer;
    SDL_DestroyRenderer(renderer);
    if (SDL_Renderer* software = CreateSoftwareRenderer()) return software;
    return SDL_CreateRenderer(Window, -1, 0);
}

int Fail(const std::string& detail) {
    ErrorDetail = detail;
    CloseDisplay();
    return -2;
}

// The 4:3 rectangle the screen fills, centred in the renderer's output.
SDL_Rect ScreenRect() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(Renderer, &width, &height);
    SDL_Rect rect{0, 0, width, height};
    if (width * 3 > height * 4)
        rect.w = height * 4 / 3;
    else
        rect.h = width * 3 / 4;
    rect.w = SDL_max(rect.w, 1);
    rect.h = SDL_max(rect.h, 1);
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

bool CreateTextures() {
    FrameTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, ScreenWidth, ScreenHeight);
    if (FrameTexture == nullptr) return false;
    SDL_SetTextureScaleMode(FrameTexture, SDL_ScaleModeNearest);
    return true;
}

void DestroyTextures() {
    if (ScaledTexture != nullptr) SDL_DestroyTexture(ScaledTexture);
    if (FrameTexture != nullptr) SDL_DestroyTexture(FrameTexture);
    ScaledTexture = nullptr;
    FrameTexture = nullptr;
    ScaledX = ScaledY = 0;
}

// Sharp bilinear: the smallest whole multiple covering the destination, then linear scaling
// down to it, so pixels stay square-edged without uneven widths.
void FitScaledTexture(const SDL_Rect& rect) {
    if (ScaledUnavailable) return;
    int wantX = SDL_clamp((rect.w + ScreenWidth - 1) / ScreenWidth, 1, MaxPrescale);
    int wantY = SDL_clamp((rect.h + ScreenHeight - 1) / ScreenHeight, 1, MaxPrescale);
    if (ScaledTexture != nullptr && wantX == ScaledX && wantY == ScaledY) return;
    if (ScaledTexture != nullptr) SDL_DestroyTexture(ScaledTexture);
    ScaledTexture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      ScreenWidth * wantX, ScreenHeight * wantY);
    if (ScaledTexture == nullptr) {
        ScaledUnavailable = true;
        return;
    }
    SDL_SetTextureScaleMode(ScaledTexture, SDL_ScaleModeLinear);
    ScaledX = wantX;
    ScaledY = wantY;
}

void UploadFramebuffer() {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(FrameTexture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < ScreenHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < ScreenWidth; ++x)
            row[x] = 0xFF000000u | PaletteRgb[Framebuffer[y][x] & ColourMask];
    }
    SDL_UnlockTexture(FrameTexture);
}

void Draw() {
    SDL_Rect rect = ScreenRect();
    FitScaledTexture(rect);
    SDL_SetRenderDrawColor(Renderer, 0, 0, 0, 255);
    if (ScaledTexture != nullptr) {
        SDL_SetRenderTarget(Renderer, ScaledTexture);
        SDL_RenderCopy(Renderer, FrameTexture, nullptr, nullptr);
        SDL_SetRenderTarget(Renderer, nullptr);
        SDL_RenderClear(Renderer);
        SDL_RenderCopy(Renderer, ScaledTexture, nullptr, &rect);
    } else {
        SDL_RenderClear(Renderer);
        SDL_RenderCopy(Renderer, FrameTexture, nullptr, &rect);
    }
    SDL_RenderPresent(Renderer);
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Full screen may also be entered or left by the desktop.
        GrabKeyboardInFullScreen();
        ShowAgain = true;
        PresentFramebuffer();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        ShowAgain = true;
        PresentFramebuffer();
        break;
    case SDL_WINDOWEVENT_CLOSE: RequestCtrlBreak(); break;
    default: break;
    }
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: RequestCtrlBreak(); break;
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
    case SDL_RENDER_DEVICE_RESET:
        // Every texture is gone with the old device.
        DestroyTextures();
        ScaledUnavailable = false;
        if (!CreateTextures()) break;
        ShowAgain = true;
        PresentFramebuffer();
        break;
    case SDL_RENDER_TARGETS_RESET:
        ShowAgain = true;
        PresentFramebuffer();
        break;
    default: HandleInputEvent(event); break;
    }
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string FullPath(const std::string& name) {
    return DataDirectoryName() + "/" + name;
}

} // namespace

bool WindowOpen() {
    return Window != nullptr;
}

void PresentFramebuffer() {
    if (Window == nullptr || FrameTexture == nullptr) return;
    if (!ShowAgain && std::memcmp(Shown, Framebuffer, sizeof Shown) == 0) return;
    std::memcpy(Shown, Framebuffer, sizeof Shown);
    ShowAgain = false;
    UploadFramebuffer();
    Draw();
}

void PumpEvents() {
    if (Window == nullptr) return;
    SDL_Event event;
    while (Window != nullptr && SDL_PollEvent(&event) != 0) HandleEvent(event);
    EndNoticeWhenDue();
}

bool WaitForEvents(int timeoutMs) {
    if (Window == nullptr) {
        SleepMs(timeoutMs);
        return false;
    }
    // A notice in the title wakes the wait once, when it is to end; nothing else does.
    const Uint64 end = timeoutMs < 0 ? 0 : SDL_GetTicks64() + static_cast<Uint64>(timeoutMs);
    for (;;) {
        EndNoticeWhenDue();
        int wait = -1;
        if (timeoutMs >= 0) {
            Uint64 now = SDL_GetTicks64();
            wait = now >= end ? 0 : static_cast<int>(end - now);
        }
        int noticeWait = NoticeWaitMs();
        bool forNotice = noticeWait >= 0 && (wait < 0 || noticeWait < wait);
        if (forNotice) wait = noticeWait;
        SDL_Event event;
        int got = wait < 0    ? SDL_WaitEvent(&event)
                  : wait == 0 ? SDL_PollEvent(&event)
                              : SDL_WaitEventTimeout(&event, wait);
        if (got != 0) {
            HandleEvent(event);
            PumpEvents();
            return true;
        }
        if (!forNotice || Window == nullptr) return false;
    }
}

void WindowToScreen(int windowX, int windowY, int& x, int& y) {
    x = ScreenWidth / 2;
    y = ScreenHeight / 2;
    if (Window == nullptr || Renderer == nullptr) return;
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(Window, &windowWidth, &windowHeight);
    SDL_GetRendererOutputSize(Renderer, &outputWidth, &outputHeight);
    if (windowWidth <= 0 || windowHeight <= 0) return;
    // Window units differ from output pixels on high-density displays.
    double outX = (windowX + 0.5) * outputWidth / windowWidth;
    double outY = (windowY + 0.5) * outputHeight / windowHeight;
    SDL_Rect rect = ScreenRect();
    x = SDL_clamp(static_cast<int>(std::floor((outX - rect.x) * ScreenWidth / rect.w)), 0,
                  ScreenWidth - 1);
    y = SDL_clamp(static_cast<int>(std::floor((outY - rect.y) * ScreenHeight / rect.h)), 0,
                  ScreenHeight - 1);
}

void ToggleFullScreen() {
    if (Window == nullptr) return;
    bool full = (SDL_GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    GrabKeyboardInFullScreen();
    ShowAgain = true;
    PresentFramebuffer();
}

// paperlantern-YYYYMMDD-HHMMSS.png in the current directory; a second one within the same
// second gets a number rather than replacing the first. Where it went is told on standard
// error and, for a moment, in the window's title.
void SaveScreenshotNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = std::string("paperlantern-") + stamp;
    std::string path = base + ".png";
    for (int n = 2; FileExists(path) && n < 100; ++n)
        path = base + "-" + std::to_string(n) + ".png";
    std::string full = FullPath(path);
    if (!SaveScreenshot(path, WindowScreenshotShape())) {
        const char* why = std::strerror(errno);
        std::fprintf(stderr, "paperlantern: cannot write the screenshot %s: %s\n", full.c_str(),
                     why);
        if (Window != nullptr) ShowNotice("cannot write the screenshot");
        return;
    }
    std::fprintf(stderr, "paperlantern: screenshot saved as %s\n", full.c_str());
    if (Window != nullptr) ShowNotice("screenshot saved as " + full);
}

// Display

int OpenDisplay() {
    if (Window != nullptr) return 0;
    ErrorDetail.clear();
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Closing the window is one request to end; SDL_QUIT then comes only from SIGINT and
    // SIGTERM, so a second close or signal can tell itself from the first.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ErrorDetail = std::string("no display: ") + SDL_GetError();
        return -2;
    }
    // SDL turns SIGINT and SIGTERM into SDL_QUIT; a hang-up (the terminal or the session
    // going away) takes the same way.
    std::signal(SIGHUP, [](int) { std::raise(SIGTERM); });
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!RealDisplay(driver)) {
        ErrorDetail = std::string("no display (only SDL's ") + (driver ? driver : "?") +
                      " video driver is available)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return -2;
    }
    int scale = StartScale();
    Window = SDL_CreateWindow(std::string(VersionBanner).c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, ScreenWidth * scale, WindowHeight * scale,
                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (Window == nullptr) return Fail(std::string("cannot open a window: ") + SDL_GetError());
    ShrinkToDesktop(scale);
    Renderer = CreateRenderer();
    if (Renderer == nullptr)
        return Fail(std::string("cannot draw in the window: ") + SDL_GetError());
    ScaledUnavailable = false;
    if (!CreateTextures()) return Fail(std::string("cannot draw in the window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(Window, ScreenWidth / 2, WindowHeight / 2);
    GrabKeyboardInFullScreen();
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    ShowAgain = true;
    PresentFramebuffer();
    return 0;
}

void CloseDisplay() {
    DestroyTextures();
    if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
    if (Window != nullptr) SDL_DestroyWindow(Window);
    Renderer = nullptr;
    Window = nullptr;
    NoticeEnd = 0;
    // The speaker's closing thread must not close its device after SDL_Quit has.
    CloseSpeaker();
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
}

const char* DisplayErrorDetail() {
    return ErrorDetail.c_str();
}
