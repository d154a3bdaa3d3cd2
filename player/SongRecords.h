#pragma once
// The records the engine and the programs that use it exchange: what a song is, what part of it
// a player wants and how it is rendered, what a render gives and what the chip plays.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "player/SettingLimits.h"

// The format of a loaded song, as the engine's SongKind and CYmSong::Kind hold it. VTX and PSG
// songs become register-major frames of 14 registers, as YM3! has them, and play as plain songs.
enum class YmSongKind : std::uint8_t { Plain = 0, Ym3b = 1, Ym5 = 2, Ym6 = 3, Unknown = 4, Vtx = 5, Psg = 6 };

// The chip a song was written for; its converter curve picks the level tables. The YM2149 has 32
// output levels, the AY-3-8910 16, each reached by two envelope steps.
enum class ChipModel : std::uint8_t { Ym2149, Ay38910 };

inline const char* ChipName(ChipModel chip) { return chip == ChipModel::Ay38910 ? "AY-3-8910" : "YM2149"; }

// What an effect voice of a YM5!/YM6! song plays, as FxKind holds it.
enum class YmEffectKind : std::uint8_t { Sid = 0, DigiDrum = 1, SinusSid = 2, SyncBuzzer = 3 };

// How a song's frames use the effect voices, indexed by YmEffectKind: frames that start a kind with
// a running timer, frames that name it with a stopped one (the voice then stays off), and whether
// any frame starts a DigiDrum the song does not have.
struct EffectUse {
    std::uint32_t Running[4] = {};
    std::uint32_t Stopped[4] = {};
    bool MissingDrum = false;
    // Whether some frame sets a voice's level above 0 (or to the envelope) or starts a DigiDrum,
    // which sets the levels itself; without either, nothing of the song can sound.
    bool SetsALevel = false;
};

// What a walk over a song's frames finds: see SongFacts::Effects and SongFacts::RegisterHash.
struct SongAnalysis {
    EffectUse Effects;
    std::uint64_t RegisterHash = 0;
};

// How a song file is taken. The defaults are the rules the embedded song is loaded by.
struct SongLoadOptions {
    // Register data that end before the stated number of frames are completed with bytes that
    // change nothing, instead of the song being refused.
    bool CompleteShortRegisterData = false;
};

// What a program needs to know about the loaded song, gathered in one record.
struct SongFacts {
    YmSongKind Kind = YmSongKind::Unknown;
    std::string Magic;   // the file's first four bytes, such as "YM5!"; VTX: its chip id, such as "ay"
    std::string Format;  // the magic of a YM song; "VTX" or "PSG"
    ChipModel StatedChip = ChipModel::Ym2149;  // the chip the song is written for
    ChipModel Chip = ChipModel::Ym2149;        // the chip it plays on now
    std::optional<std::uint32_t> Year;         // VTX only, when stated (not 0)
    std::optional<std::uint8_t> StatedLayout;  // VTX only: the stereo layout code as stored
    std::optional<std::uint8_t> PsgVersion;    // PSG only
    std::uint32_t Frames = 0;
    std::optional<std::uint32_t> LoopFrame;  // as stored; YM2! and YM3! store none
    std::optional<bool> Interleaved;         // YM5!/YM6! only
    // Clock (Hz) and frame rate (mHz) as a YM5!/YM6! file states them, possibly outside what can be
    // played, and as the engine plays the song now.
    std::optional<std::int32_t> StatedClock;
    std::optional<std::int32_t> StatedFrameRateMilli;
    std::uint32_t Clock = 0;
    std::uint32_t FrameRateMilli = 0;
    // The texts as stored: 8-bit, not cleaned for any display.
    std::string Title;
    std::string Author;
    std::string Comment;
    std::string Program;  // VTX with a lower-case id only
    std::string Tracker;  // VTX with a lower-case id only
    // Damage the load put up with, one sentence each (the song plays as far as it can).
    std::vector<std::string> LoadWarnings;
    EffectUse Effects;                        // empty for formats without effects
    std::vector<std::int32_t> DigiDrumSizes;  // sample bytes of each DigiDrum
    std::uint32_t RegisterBytesMissing = 0;   // completed by the load because the file ended early
    // False where nothing of the song can sound: no frame sets a voice's level or starts a DigiDrum
    // (YM5!/YM6! songs are read for it, the only ones whose data can be completed).
    bool CanSound = true;
    // The song's register data, independent of its container, packing and frame order: FNV-1a
    // (64 bits) over every frame in turn, 16 bytes each, R0..R13 as stored, then the two effect
    // bytes of a YM5!/YM6! frame (0 for the formats without them). The same song in two files
    // has the same hash, whatever their names, texts and archives.
    std::uint64_t RegisterHash = 0;
    std::uint32_t ArchiveMembers = 0;         // members of the archive the song came from; 0 for a plain file

    bool HasEffects() const { return Kind == YmSongKind::Ym5 || Kind == YmSongKind::Ym6; }
};

// What part of a song a player wants. Positions and lengths count samples per channel at the
// output rate, from the song's start.
struct RenderRequest {
    std::uint64_t Start = 0;
    std::optional<std::uint64_t> Samples;  // at most this much output from Start
    std::optional<std::uint32_t> Frames;   // the song ends after this many frames
    bool Loop = false;                     // the song loops on; Samples ends it
    std::optional<std::uint32_t> Loops;    // the part from the loop frame played this often, then the end
    std::optional<std::uint64_t> Fade;     // default: DefaultFadeSeconds for a loop that is cut off
};

// The span a render gives: from Start to End, the last Fade samples of it fading out. Without an
// End the song plays to its own end, about Length samples.
struct RenderPlan {
    std::uint32_t Rate = 44100;  // samples per second the positions count in
    std::uint64_t Start = 0;
    std::optional<std::uint64_t> End;
    std::uint64_t Fade = 0;
    std::uint64_t Length = 0;         // End, or the song's own length
    std::uint64_t SamplesAtMost = 0;  // from Start; a render never gives more, so a file can be sized first

    // Whether anything of the song is output (not when Start is at or past its end).
    bool Playable() const { return Start < Length; }
};

// What one voice of the chip plays, as a player shows it.
struct VoiceView {
    std::uint16_t Period = 0;            // tone period, 12 bits (0 plays as 1)
    std::uint8_t Level = 0;              // fixed volume 0..15, or the effect's level
    bool Envelope = false;               // the envelope sets the level
    bool Tone = false;                   // the mixer lets the tone through
    bool Noise = false;                  // the mixer lets the noise through
    std::optional<YmEffectKind> Effect;  // an effect voice of a YM5!/YM6! song plays on it
    double EffectRate = 0.0;             // Hz: how often the effect's timer fires (a Sync-Buzzer's pitch)
};

// What the whole chip plays from output sample Sample on (as far as a frame is concerned).
struct ChipView {
    std::uint64_t Sample = 0;  // counted as RenderPlan counts, from the song's start
    std::uint32_t Clock = 0;   // Hz, for the notes the periods make
    VoiceView Voices[3];
    std::uint8_t NoisePeriod = 0;  // 5 bits
    std::uint8_t EnvelopeShape = 0;
    std::uint16_t EnvelopePeriod = 0;
};

// Where the sequencer is in the song and what the two effect voices of YM5!/YM6! songs are doing:
// the song's course outside the chip, saved and restored whole.
struct SequencerState {
    std::uint32_t FramePos = 0;
    std::uint32_t FramesPlayed = 0;
    double FrameElapsed = 0.0;
    std::uint64_t NextStep = 0;  // 32.32
    std::uint8_t FxChannel[2] = {};
    std::uint8_t FxPrescaler[2] = {};
    std::uint8_t FxKind[2] = {};
    std::int32_t FxSamplePos[2] = {};
    std::uint8_t FxValue[2] = {};
    std::uint8_t FxPhase[2] = {};
    double FxElapsed[2] = {};
    double FxPeriod[2] = {};
    std::int32_t FxSinePos[2] = {};
    bool operator==(const SequencerState&) const = default;
};

// How the chip's levels become samples: Exact is the output the About window plays, bit for bit
// (the tick or per-sample mean); BandLimited places each level change at its exact chip tick as a
// band-limited step and removes DC, at any sample rate from 8,000 to 192,000 Hz.
enum class RenderMode : std::uint8_t { Exact, BandLimited };

// Everything a render depends on, given in one value and checked as a whole against
// RenderLimits; a value outside them is refused, never dropped.
struct RenderSettings {
    RenderMode Mode = RenderMode::Exact;
    std::uint32_t SampleRate = 44100;  // Hz; the exact mode renders at 44,100 Hz only
    std::uint8_t Bits = 16;            // 8 or 16; 24 in the band-limited mode only
    std::uint8_t Channels = 2;         // 1 or 2
    // Clock (Hz) and frame rate (mHz); each defaults to the song's stated value when it is usable,
    // else 2 MHz and 50 Hz.
    std::optional<std::int32_t> Clock;
    std::optional<std::uint32_t> FrameRateMilli;
    bool ChipTimeBase = true;  // step the chip per tick; per output sample in the exact mode only
    std::uint8_t Layout = 1;   // one of the seven stereo layouts, 0..6
    // How far apart the layout's sides are, in percent: 100 the layout as it is, 0 every voice in
    // the centre; between, each voice's side part is narrowed and its centre part kept.
    std::uint8_t Width = 100;
    std::uint8_t Volume = 255;
    unsigned Voices = 7;  // the voices heard: bit 0 for A, 1 for B, 2 for C; other bits are ignored
    std::optional<ChipModel> Chip;  // the chip whose levels play; default: the song's own
    RenderRequest Request;
};

// The ranges the engine plays in: the one source for every check of a setting.
struct RenderLimits {
    static constexpr std::int64_t MinClock = SettingLimits::ChipClock.Low;  // Hz
    static constexpr std::int64_t MaxClock = SettingLimits::ChipClock.High;
    static constexpr std::int64_t MinFrameRateMilli = SettingLimits::FrameRateMilli.Low;  // mHz
    static constexpr std::int64_t MaxFrameRateMilli = SettingLimits::FrameRateMilli.High;
    static constexpr std::uint32_t ExactSampleRate = SettingLimits::ExactRate;
    static constexpr std::uint32_t MinSampleRate = SettingLimits::BandLimitedRate.Low;  // band-limited
    static constexpr std::uint32_t MaxSampleRate = SettingLimits::BandLimitedRate.High;
    static constexpr std::uint8_t Layouts = SettingLimits::StereoLayout.High + 1;
    static constexpr unsigned AllVoices = 7;

    static constexpr bool UsableClock(std::int64_t hz) { return hz >= MinClock && hz <= MaxClock; }
    static constexpr bool UsableFrameRate(std::int64_t milliHz) {
        return milliHz >= MinFrameRateMilli && milliHz <= MaxFrameRateMilli;
    }
    static constexpr bool UsableSampleRate(std::int64_t hz) { return hz >= MinSampleRate && hz <= MaxSampleRate; }
    // Empty when the settings can be rendered, else what is wrong with the first that cannot.
    static std::string Check(const RenderSettings& settings);
};
