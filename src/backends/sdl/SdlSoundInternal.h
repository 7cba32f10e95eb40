// The speaker's sound format and device state, for the tests that read what it played.
#pragma once
#include <SDL.h>

// The samples the speaker plays: signed 16-bit, one channel.
constexpr int SoundRate = 48000; // samples per second
constexpr SDL_AudioFormat SoundFormat = AUDIO_S16SYS;
constexpr int SoundChannels = 1;
constexpr int SoundBufferSamples = 256; // one callback's worth: about 5 ms
constexpr int SoundAmplitude = 8000;    // of 32767: a speaker, not an alarm
// The silence that opens every tone, so back-to-back beeps are heard as separate beeps.
constexpr int ToneGapMs = 5;
// How long the device stays open after the last tone; then it is closed and the audio
// subsystem quit, so an idle program keeps no audio thread.
constexpr int SoundIdleCloseMs = 500;

// True while an audio device is open.
bool SoundDeviceOpen();
