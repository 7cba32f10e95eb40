// What the SDL back end's window and input files need from each other.
#pragma once
#include <SDL.h>

// Window side (SdlWindow.cpp).

// True between OpenDisplay and CloseDisplay.
bool WindowOpen();
// Shows the framebuffer if it changed since it was last shown (or the window needs it).
void PresentFramebuffer();
// Handles every queued event without blocking.
void PumpEvents();
// Blocks until an event comes (timeoutMs < 0: no limit), then handles it and every other
// queued one. False when the time ran out first.
bool WaitForEvents(int timeoutMs);
// A window position (SDL window units) as a framebuffer pixel, clamped to the screen.
void WindowToScreen(int windowX, int windowY, int& x, int& y);
void ToggleFullScreen();
void SaveScreenshotNow();

// Clock side (SdlClock.cpp).

// Sleeps, resumed after signals, without looking at the window.
void SleepMs(int milliseconds);

// Speaker side (SdlSound.cpp).

// Closes the audio device, if a tone opened it, before SDL itself is quit.
void CloseSpeaker();

// Input side (SdlInput.cpp).

// Takes a keyboard, text or mouse event into the keyboard buffer or the mouse state.
void HandleInputEvent(const SDL_Event& event);
// Ctrl-Break, the close button, SIGINT or SIGTERM.
void RequestCtrlBreak();
