// The window program's speaker, heard through SDL's disk audio driver: the raw samples it
// played are read back and their tones measured.
#include "backends/sdl/SdlSoundInternal.h"
#include "host/Host.h"
#include "screen/Draw.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int CloseWaitMs = 5000; // far beyond SoundIdleCloseMs
constexpr int PollMs = 10;

// One stretch of sound between silences.
struct Burst {
    std::size_t Start = 0;
    std::size_t Length = 0;
    int SignChanges = 0;
    std::size_t FirstChange = 0, LastChange = 0;
    bool FullSwing = true; // every sample at plus or minus the amplitude

    double Ms() const { return Length * 1000.0 / SoundRate; }
    double Hertz() const {
        if (SignChanges < 2) return 0;
        return (SignChanges - 1) * static_cast<double>(SoundRate) /
               (2.0 * static_cast<double>(LastChange - FirstChange));
    }
};

std::vector<Burst> Bursts(const std::vector<int16_t>& samples) {
    std::vector<Burst> bursts;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0) continue;
        if (i == 0 || samples[i - 1] == 0) bursts.push_back({i, 0, 0, 0, 0, true});
        Burst& burst = bursts.back();
        ++burst.Length;
        if (samples[i] != SoundAmplitude && samples[i] != -SoundAmplitude) burst.FullSwing = false;
        if (i > burst.Start && (samples[i] > 0) != (samples[i - 1] > 0)) {
            if (burst.SignChanges++ == 0) burst.FirstChange = i;
            burst.LastChange = i;
        }
    }
    return bursts;
}

int ThreadCount() {
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

class SdlSound : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/paperlantern-sound-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        File = Dir / "speaker.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", File.c_str(), 1);
        unsetenv("PAPERLANTERN_SOUND");
    }
    void TearDown() override {
        WaitUntilClosed();
        std::error_code ignored;
        fs::remove_all(Dir, ignored);
    }

    // The disk driver writes its file out when the device closes.
    bool WaitUntilClosed() {
        for (int waited = 0; waited < CloseWaitMs; waited += PollMs) {
            if (!SoundDeviceOpen()) return true;
            HostDelay(PollMs);
        }
        return !SoundDeviceOpen();
    }

    std::vector<int16_t> Played() {
        EXPECT_TRUE(WaitUntilClosed());
        std::ifstream in(File, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
        std::copy(bytes.begin(), bytes.begin() + samples.size() * sizeof(int16_t),
                  reinterpret_cast<char*>(samples.data()));
        return samples;
    }

    fs::path Dir, File;
};

TEST_F(SdlSound, ATonePlaysAtItsFrequencyForItsTime) {
    ToneOn(880);
    EXPECT_TRUE(SoundDeviceOpen());
    HostDelay(200);
    ToneOff();
    const std::vector<Burst> bursts = Bursts(Played());
    ASSERT_EQ(bursts.size(), 1U);
    EXPECT_NEAR(bursts[0].Hertz(), 880, 880 * 0.02);
    EXPECT_TRUE(bursts[0].FullSwing);
    // The driver is paced by sleeping, so its time runs a little behind the clock's.
    EXPECT_GE(bursts[0].Ms(), 150);
    EXPECT_LE(bursts[0].Ms(), 260);
}

TEST_F(SdlSound, TonesWithAPauseBetweenAreTwoBursts) {
    ToneOn(440);
    HostDelay(100);
    ToneOff();
    HostDelay(100);
    ToneOn(660);
    HostDelay(100);
    ToneOff();
    const std::vector<Burst> bursts = Bursts(Played());
    ASSERT_EQ(bursts.size(), 2U);
    EXPECT_NEAR(bursts[0].Hertz(), 440, 440 * 0.02);
    EXPECT_NEAR(bursts[1].Hertz(), 660, 660 * 0.02);
    for (const Burst& burst : bursts) {
        EXPECT_GE(burst.Ms(), 70);
        EXPECT_LE(burst.Ms(), 130);
    }
    const double pauseMs =
        (bursts[1].Start - bursts[0].Start - bursts[0].Length) * 1000.0 / SoundRate;
    EXPECT_GE(pauseMs, 70);
    EXPECT_LE(pauseMs, 130);
}

// The start-up alert: three beeps with no pause between them are still three.
TEST_F(SdlSound, BackToBackBeepsStayDistinct) {
    Beep();
    Beep();
    Beep();
    const std::vector<Burst> bursts = Bursts(Played());
    ASSERT_EQ(bursts.size(), 3U);
    for (const Burst& burst : bursts) {
        // 25 ms, less the gap for the two that follow another at once.
        EXPECT_GE(burst.Ms(), 15);
        EXPECT_LE(burst.Ms(), 40);
        EXPECT_TRUE(burst.FullSwing);
        // Too short to measure to 2% from its sign changes alone.
        EXPECT_NEAR(burst.Hertz(), BeepHertz, BeepHertz * 0.05);
    }
    for (std::size_t i = 1; i < bursts.size(); ++i) {
        const std::size_t gap = bursts[i].Start - bursts[i - 1].Start - bursts[i - 1].Length;
        EXPECT_GE(gap, static_cast<std::size_t>(SoundRate * ToneGapMs / 1000));
    }
}

TEST_F(SdlSound, IdleDeviceIsClosedAndItsThreadsEnd) {
    const int threadsBefore = ThreadCount();
    ToneOn(880);
    HostDelay(50);
    ToneOff();
    EXPECT_TRUE(SoundDeviceOpen());
    EXPECT_GT(ThreadCount(), threadsBefore);
    ASSERT_TRUE(WaitUntilClosed());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
    // The closing thread ends just after it has closed the device.
    for (int waited = 0; waited < CloseWaitMs && ThreadCount() > threadsBefore; waited += PollMs)
        HostDelay(PollMs);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    // And the next tone opens it again.
    ToneOn(880);
    EXPECT_TRUE(SoundDeviceOpen());
    ToneOff();
}

TEST_F(SdlSound, SwitchedOffOpensNoDevice) {
    setenv("PAPERLANTERN_SOUND", "off", 1);
    ToneOn(880);
    EXPECT_FALSE(SoundDeviceOpen());
    HostDelay(50);
    ToneOff();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
    EXPECT_FALSE(fs::exists(File));
}

TEST_F(SdlSound, NoAudioDeviceIsSilentNotAnError) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ToneOn(880);
    EXPECT_FALSE(SoundDeviceOpen());
    ToneOff();
    Beep();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0U);
}

} // namespace
