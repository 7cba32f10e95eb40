// The speaker of the window program: a square wave through SDL audio while a tone is on.
//
// The device is opened at the first tone and closed again (with the audio subsystem) once no
// tone has sounded for a moment, so a program waiting for a key keeps no audio thread awake.
// PAPERLANTERN_SOUND=off keeps it silent without opening anything; a machine without an
// audio device is silent too, after one line on stderr.
#include "backends/sdl/SdlBackend.h"
#include "backends/sdl/SdlSoundInternal.h"
#include "host/Host.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int GapSamples = SoundRate * ToneGapMs / 1000;
constexpr int HighestHertz = SoundRate / 2; // a period of two samples

// A tone switched on or off, and when, so the callback can place it to the sample.
struct ToneEvent {
    bool On = false;
    int Hertz = 0;
    SteadyClock::time_point Time{};
};

// What the program asked for, shared by the program's thread and the audio callback.
struct ToneRequest {
    bool On = false;
    SteadyClock::time_point LastChange{};
    std::vector<ToneEvent> Pending; // not yet taken by the callback
};

// What the callback is playing; only the audio thread touches it while the device runs.
struct Wave {
    bool Sounding = false;
    int Hertz = 0;
    int Phase = 0;                // in 1/SoundRate of a period, times the frequency
    int GapLeft = 0;              // samples of silence before the wave starts
    int SilentRun = GapSamples;   // silent samples played since the last sound
    std::vector<ToneEvent> Taken; // the events being played
};

struct Speaker {
    std::mutex DeviceLock; // held while the device opens or closes; taken before StateLock
    std::mutex StateLock;  // guards Request
    std::condition_variable Changed;
    ToneRequest Request;
    Wave Playing;
    SDL_AudioDeviceID Device = 0; // 0 while closed
    bool Unavailable = false;     // opening failed: silent from then on
    bool CloserRunning = false;
};

// Never destroyed: the closing thread may still wait on it while the process exits.
Speaker& TheSpeaker() {
    static Speaker* speaker = new Speaker;
    return *speaker;
}

bool SwitchedOff() {
    const char* setting = std::getenv("PAPERLANTERN_SOUND");
    return setting != nullptr && strcasecmp(setting, "off") == 0;
}

void Apply(Wave& wave, const ToneEvent& event) {
    if (!event.On) {
        wave.Sounding = false;
        return;
    }
    // A tone that follows another without a pause in between starts after a short silence;
    // one after silence starts at once.
    wave.GapLeft = wave.Sounding ? GapSamples : std::max(0, GapSamples - wave.SilentRun);
    wave.Hertz = std::min(event.Hertz, HighestHertz);
    wave.Phase = 0;
    wave.Sounding = wave.Hertz > 0;
}

// Plays the events one buffer late: the buffer filled now stands for the buffer's time just
// past, so each event is placed where it happened within it and a tone lasts its time to
// the sample rather than to the buffer.
void FillSamples(void* /*unused*/, Uint8* stream, int length) {
    Speaker& speaker = TheSpeaker();
    Wave& wave = speaker.Playing;
    wave.Taken.clear();
    {
        std::lock_guard lock(speaker.StateLock);
        std::swap(wave.Taken, speaker.Request.Pending);
    }
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(int16_t));
    const auto bufferTime = std::chrono::nanoseconds(1000000000LL * count / SoundRate);
    const SteadyClock::time_point bufferStart = SteadyClock::now() - bufferTime;
    auto sampleOf = [&](const ToneEvent& event) {
        const long long ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(event.Time - bufferStart).count();
        return static_cast<int>(
            std::clamp(ns * SoundRate / 1000000000LL, 0LL, static_cast<long long>(count - 1)));
    };
    std::size_t next = 0;
    for (int i = 0; i < count; ++i) {
        while (next < wave.Taken.size() && sampleOf(wave.Taken[next]) <= i)
            Apply(wave, wave.Taken[next++]);
        if (!wave.Sounding || wave.GapLeft > 0) {
            if (wave.GapLeft > 0) --wave.GapLeft;
            if (wave.SilentRun < GapSamples) ++wave.SilentRun;
            samples[i] = 0;
            continue;
        }
        wave.SilentRun = 0;
        samples[i] =
            static_cast<int16_t>(wave.Phase * 2 < SoundRate ? SoundAmplitude : -SoundAmplitude);
        wave.Phase += wave.Hertz;
        if (wave.Phase >= SoundRate) wave.Phase -= SoundRate;
    }
    while (next < wave.Taken.size()) Apply(wave, wave.Taken[next++]);
}

bool IdleLongEnough(const ToneRequest& request, SteadyClock::time_point now) {
    return !request.On && now >= request.LastChange + std::chrono::milliseconds(SoundIdleCloseMs);
}

// Runs while the device is open: closes it once no tone has sounded for SoundIdleCloseMs.
void CloseWhenIdle() {
    Speaker& speaker = TheSpeaker();
    for (;;) {
        {
            std::unique_lock state(speaker.StateLock);
            while (!IdleLongEnough(speaker.Request, SteadyClock::now())) {
                if (speaker.Request.On)
                    speaker.Changed.wait(state);
                else
                    speaker.Changed.wait_until(state,
                                               speaker.Request.LastChange +
                                                   std::chrono::milliseconds(SoundIdleCloseMs));
            }
        }
        std::lock_guard device(speaker.DeviceLock);
        {
            std::lock_guard state(speaker.StateLock);
            if (!IdleLongEnough(speaker.Request, SteadyClock::now())) continue;
        }
        const SDL_AudioDeviceID closing = speaker.Device;
        speaker.Device = 0;
        speaker.CloserRunning = false;
        // Closing the window quits every SDL subsystem; the device went with it then.
        if (closing != 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0) {
            SDL_CloseAudioDevice(closing);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        return;
    }
}

void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                     const char* /*format*/, ...) {}

// On a machine without a sound card alsa-lib writes lines of its own errors to stderr while
// SDL looks for a device; the one line of ReportNoSound says it instead. SDL loads the same
// library itself; it is held open here so the quiet handler stays set.
void QuietenAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler =
        reinterpret_cast<int (*)(ErrorHandler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(IgnoreAlsaError);
}

void ReportNoSound(const char* what) {
    std::fprintf(stderr, "paperlantern: no sound: %s: %s\n", what, SDL_GetError());
}

// Opens the device if it is not open. False when the speaker stays silent.
bool DeviceReady(Speaker& speaker) {
    if (speaker.Device != 0 && SDL_WasInit(SDL_INIT_AUDIO) == 0) speaker.Device = 0;
    if (speaker.Device != 0) return true;
    if (speaker.Unavailable || SwitchedOff()) return false;
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "PaperLantern");
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        ReportNoSound("cannot start audio");
        speaker.Unavailable = true;
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = SoundRate;
    wanted.format = SoundFormat;
    wanted.channels = SoundChannels;
    wanted.samples = SoundBufferSamples;
    wanted.callback = FillSamples;
    speaker.Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (speaker.Device == 0) {
        ReportNoSound("cannot open an audio device");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        speaker.Unavailable = true;
        return false;
    }
    {
        std::lock_guard state(speaker.StateLock);
        speaker.Playing.Sounding = false;
        speaker.Playing.SilentRun = GapSamples;
        speaker.Request.Pending.clear();
    }
    SDL_PauseAudioDevice(speaker.Device, 0);
    if (!speaker.CloserRunning) {
        speaker.CloserRunning = true;
        std::thread(CloseWhenIdle).detach();
    }
    return true;
}

} // namespace

void ToneOn(int hertz) {
    Speaker& speaker = TheSpeaker();
    std::lock_guard device(speaker.DeviceLock);
    if (!DeviceReady(speaker)) return;
    {
        std::lock_guard state(speaker.StateLock);
        speaker.Request.On = true;
        speaker.Request.LastChange = SteadyClock::now();
        speaker.Request.Pending.push_back({true, hertz, speaker.Request.LastChange});
    }
    speaker.Changed.notify_all();
}

void ToneOff() {
    Speaker& speaker = TheSpeaker();
    {
        std::lock_guard state(speaker.StateLock);
        if (!speaker.Request.On) return;
        speaker.Request.On = false;
        speaker.Request.LastChange = SteadyClock::now();
        speaker.Request.Pending.push_back({false, 0, speaker.Request.LastChange});
    }
    speaker.Changed.notify_all();
}

void CloseSpeaker() {
    Speaker& speaker = TheSpeaker();
    std::lock_guard device(speaker.DeviceLock);
    if (speaker.Device != 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_CloseAudioDevice(speaker.Device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    speaker.Device = 0;
}

bool SoundDeviceOpen() {
    Speaker& speaker = TheSpeaker();
    std::lock_guard device(speaker.DeviceLock);
    return speaker.Device != 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0;
}
