// Construction and destruction of the engine, its defaults with the values derived from them,
// and the settings that are not about level tables.

#include <cmath>

#include "archive/CYmDecruncher.h"
#include "chip/ChipTurn.h"
#include "player/Snapshot.h"

namespace CYmPlayer {
std::atomic<CYmEngine*> ActiveEngine{nullptr};
}

void CYmSong::Clear() {
    Author.clear();
    Title.clear();
    FileName.clear();
    Comment.clear();
    PlayFrames = 0;
    LoopStart = -1;
    Kind = 0;
    MasterClock = -2;
    FrameRateMilli = -2;
    Chip = ChipModel::Ym2149;
    Year = -1;
    StereoLayout = -1;
    Program.clear();
    Tracker.clear();
}

namespace {

// Guards the hand-over of ActiveEngine, so that an engine looked at is not destroyed meanwhile.
std::mutex ActiveEngineLock;

// Rounds to nearest, ties to even (the default rounding mode).
template <typename T>
T Rounded(double x) {
    return static_cast<T>(std::nearbyint(x));
}

}  // namespace

// The values that follow from ChipClock: one copy of each formula for every setter.
void CYmEngine::DeriveTimerClock() { TimerClock = Rounded<std::uint32_t>(ChipClock * 1.25); }

void CYmEngine::DeriveTicksPerSample() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::TicksPerSample = Rounded<std::uint32_t>(8192.0 / SampleRate * ChipClock);
    CYmGlobals::SampleClock = CYmGlobals::TicksPerSample;
    CYmGlobals::SetBandLimitedTiming(ChipClock, BandLimitedRate);
}

void CYmEngine::DeriveFrameTicks() {
    FrameLenTicks = ChipClock / (FrameRate / 1000.0 * 8.0);
    ChipTicksPerFrame = Rounded<std::uint16_t>(FrameLenTicks);
}

void CYmEngine::DeriveFrameSamples() {
    FrameLenSamples = static_cast<double>(SampleRate) / FrameRate * 1000.0;
    SamplesPerFrame = Rounded<std::uint16_t>(FrameLenSamples);
}

void CYmEngine::DeriveBufferCapacity() {
    const CYmGlobals::ChipTurn turn(*Seat);
    CYmGlobals::BufferCapacity = Rounded<std::uint32_t>(BufferBytes / (BitsPerSample / 8.0));
}

CYmEngine::CYmEngine() : Seat(std::make_unique<CYmGlobals::ChipSeat>()) {
    TakeDeviceTurn();
    Song = std::make_unique<CYmSong>();
    Decruncher = std::make_unique<CYmDecruncher>();
    Buffer1 = std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes);
    Buffer2 = std::make_unique_for_overwrite<std::uint8_t[]>(BufferBytes);
    History = std::make_unique<PlaybackHistory>();
    SetDefaults();
}

CYmEngine::~CYmEngine() {
    // Nothing may leave a destructor. A device whose release failed is released quietly once
    // more, as the next Play or Stop would have done; callers that want the error stop first.
    try {
        Stop();
    } catch (...) {
        try {
            Stop();
        } catch (...) {}
    }
    Buffer1.reset();
    Buffer2.reset();
    Song.reset();
    Decruncher.reset();
    CYmGlobals::ChipTurn::Leave(*Seat);
    // A later engine may already have taken over; only this engine's own reference is cleared.
    const std::lock_guard lock(ActiveEngineLock);
    CYmEngine* self = this;
    CYmPlayer::ActiveEngine.compare_exchange_strong(self, nullptr);
}

bool CYmEngine::TakeDeviceTurn() {
    const std::lock_guard lock(ActiveEngineLock);
    CYmEngine* active = CYmPlayer::ActiveEngine.load();
    if (active && active != this && active->Playing.load()) return false;
    CYmPlayer::ActiveEngine.store(this);
    return true;
}

void CYmEngine::SetDefaults() {
    const CYmGlobals::ChipTurn turn(*Seat);
    ResetChip();
    Volume = 255;
    VolumeMax = 255;
    SampleRate = 44100;
    ChipClock = 1773400;
    Mode = RenderMode::Exact;
    BandLimitedRate = 44100;
    DeriveTimerClock();
    FrameRate = 50000;
    DeriveTicksPerSample();
    DeriveFrameTicks();
    DeriveFrameSamples();
    BitsPerSample = 16;
    DeriveBufferCapacity();
    Channels = 2;
    PanAL = 255;
    PanAR = 13;
    PanBL = 170;
    PanBR = 170;
    PanCL = 13;
    PanCR = 255;
    CYmGlobals::SampleRenderer = CYmGlobals::RenderTick16Stereo;
    SetChipTimeBase(true);
    BuildLevelTables();
    Playing.store(false);
    Loaded = false;
    LoopEnabled.store(false);
    Song->Clear();
}

void CYmEngine::SetChipClock(std::int32_t clock) {
    if (!UsableClock(clock)) return;
    ChipClock = static_cast<std::uint32_t>(clock);
    DeriveTimerClock();
    DeriveTicksPerSample();
    DeriveFrameTicks();
}

void CYmEngine::SetFrameRate(std::uint32_t milliHz) {
    // The bounds keep both frame lengths within their 16-bit fields at every allowed clock.
    if (!UsableFrameRate(milliHz)) return;
    FrameRate = milliHz;
    DeriveFrameTicks();
    DeriveFrameSamples();
}

void CYmEngine::SetOutputFormat(std::uint8_t bits, std::int32_t channels) {
    const bool bitsValid = bits == 8 || bits == 16 || (bits == 24 && Mode == RenderMode::BandLimited);
    if (!bitsValid || (channels != 1 && channels != 2)) return;
    BitsPerSample = bits;
    Channels = channels;
    DeriveBufferCapacity();
    SelectRenderer();
    BuildLevelTables();
}

void CYmEngine::SetRenderMode(RenderMode mode) {
    if (mode == Mode) return;
    if (mode == RenderMode::BandLimited) SetChipTimeBase(true);
    Mode = mode;
    if (Mode == RenderMode::Exact && BitsPerSample == 24) {
        SetOutputFormat(16, Channels);
        return;
    }
    SelectRenderer();
}

void CYmEngine::SetBandLimitedRate(std::uint32_t hz) {
    const CYmGlobals::ChipTurn turn(*Seat);
    if (!SettingLimits::BandLimitedRate.Holds(hz)) return;
    BandLimitedRate = hz;
    CYmGlobals::SetBandLimitedTiming(ChipClock, BandLimitedRate);
}

void CYmEngine::SetLoop(bool enabled) { LoopEnabled.store(enabled); }
