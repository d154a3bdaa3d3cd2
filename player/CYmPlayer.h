#pragma once
// The player engine and the records the whole playback side shares. The engine keeps its fields
// to itself: the loader, the sequencer and effects, the chip-facing operations, the level tables
// and the streaming work on them as members; other programs use the operations only.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/WaveOut.h"
#include "player/SettingLimits.h"

class CYmDecruncher;
namespace CYmGlobals {
class ChipSeat;
}
class PlaybackHistory;
struct PlaybackState;
struct PlaybackTiming;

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
};

struct DigiDrum {
    std::int32_t Size = 0;         // sample bytes
    std::uint8_t* Data = nullptr;  // first sample byte, inside the decruncher's Image
};

class CYmSong {
public:
    CYmSong() { Clear(); }
    virtual ~CYmSong() = default;

    void Clear();

    std::string Author;
    std::string Title;
    std::string FileName;
    std::string Comment;
    std::uint32_t PlayFrames;
    std::int32_t LoopStart;
    std::uint8_t Kind;
    std::int32_t MasterClock;
    std::int32_t FrameRateMilli;
    // What VTX and PSG songs state beyond the YM fields. YM songs are YM2149 songs.
    ChipModel Chip;
    std::int32_t Year;           // -1: none stated
    std::int32_t StereoLayout;   // the stated layout code as stored (0..6 are known); -1: none stated
    std::string Program;         // the program the music came from
    std::string Tracker;         // the tracker it was written in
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

class CYmEngine {
public:
    using FillRoutine = void (CYmEngine::*)();

    CYmEngine();
    virtual ~CYmEngine();
    CYmEngine(const CYmEngine&) = delete;
    CYmEngine& operator=(const CYmEngine&) = delete;

    // ---- Public operations -----------------------------------------------------------------
    bool LoadSong(const std::string& name);
    // Rewinds the song and plays it from its start, or from sample `from` (replayed silently).
    // Nothing happens while another engine plays on the device: one engine plays there at a time.
    void Play(std::uint64_t from = 0);
    void Stop();
    void SetChipClock(std::int32_t clock);
    void SetStereoLayout(std::uint8_t mode);
    void SetVolume(std::uint8_t volume);
    void SetLoop(bool enabled);
    // The voices that are heard: bit 0 for A, 1 for B, 2 for C; other bits are ignored. A voice
    // left out is silent in the output while the chip, its effects and drums play on unchanged, so
    // it can be brought back at any time. Kept from song to song; AllVoices at the start.
    void SetVoiceMask(unsigned mask);
    unsigned VoiceMask() const { return VoicesHeard; }
    static constexpr unsigned AllVoices = 7;
    // The settings as they are now (the clock in effect is in Facts()).
    bool LoopOn() const { return LoopEnabled.load(); }
    std::uint8_t VolumeLevel() const { return Volume; }
    // The chip whose levels the output takes: the song's own unless one is named here. Kept from
    // song to song; none at the start.
    void SetChip(std::optional<ChipModel> chip);
    ChipModel ChipInEffect() const { return ChipOverride.value_or(Song->Chip); }
    // The stereo layout's weights: A left, A right, B left, B right, C left, C right.
    std::array<std::uint8_t, 6> StereoWeights() const { return {PanAL, PanAR, PanBL, PanBR, PanCL, PanCR}; }

    // Renders the song's next samples into out: one fill of whole samples, at most
    // min(out.size(), BufferBytes) bytes, fewer only when the song ends with it. Returns the bytes
    // written; 0 once the song has ended (or when out cannot hold one sample). A larger span is not
    // filled further: callers loop, as the streaming does buffer by buffer. Allocates nothing and
    // raises nothing, so the wave-out callback may call it. Other engines may render on other
    // threads meanwhile (they take turns on the chip); one engine is used by one thread at a time.
    std::size_t RenderInto(std::span<std::uint8_t> out) noexcept;
    // Ends the loaded song after `frames` frames when it has more; the end test then stops there.
    void LimitFrames(std::uint32_t frames);
    // Starts the noise generator from its fixed seed, so that a song renders the same whether it is
    // played first or after others (the generator otherwise runs on from song to song).
    void RestartNoise();
    // The loaded song's format and its first four bytes (the magic), empty without an image.
    YmSongKind Kind() const { return static_cast<YmSongKind>(SongKind); }
    std::string Magic() const;
    // Walks every frame of a YM5!/YM6! song through the sequencer's frame fetch without playing
    // it; other songs use no effects.
    EffectUse ScanEffects() const;

    // The loaded song's facts; the clock and frame rate in effect are the ones set now.
    SongFacts Facts() const;
    // Plays at the given clock and frame rate, each else the song's stated one when it is usable
    // (1..3 MHz, 10..1000 Hz), else 2 MHz and 50 Hz.
    void UseSongTiming(std::optional<std::int32_t> clock = {}, std::optional<std::uint32_t> frameRateMilli = {});
    // Sets the loop, the frame limit and the output end a request asks for, after the output
    // format, mode and timing are set, and returns the span the render then gives (also kept as
    // Plan()). A looping song cut off fades over DefaultFadeSeconds unless the request says
    // otherwise; band-limited output cut short always fades over EndRampSeconds at least, so the
    // cut does not click; exact output with no fade is cut hard.
    RenderPlan ApplyRender(const RenderRequest& request);
    const RenderPlan& Plan() const { return AppliedPlan; }
    // The fade-out of a looping song cut off when the request names none.
    static constexpr double DefaultFadeSeconds = 5.0;
    // The shortest fade-out of band-limited output cut short: long enough that the cut does not
    // click, short enough not to be heard as a fade.
    static constexpr double EndRampSeconds = 0.02;
    // The clocks (Hz) and frame rates (mHz) the engine plays at: settings outside them are ignored,
    // and a song's stated values outside them give way to 2 MHz and 50 Hz.
    static constexpr bool UsableClock(std::int64_t hz) { return SettingLimits::ChipClock.Holds(hz); }
    static constexpr bool UsableFrameRate(std::int64_t milliHz) { return SettingLimits::FrameRateMilli.Holds(milliHz); }
    bool IsLoaded() const { return Loaded; }
    // Empty after a successful load, else a short reason the song was refused.
    const std::string& LoadFailure() const { return LoadError; }
    bool IsPlaying() const { return Playing.load(); }
    // Whether the device the song plays on was lost (its sound server quit, its card went away),
    // and the system's words for why; the song then goes on in silence until it is stopped.
    bool DeviceLost(std::string* reason = nullptr) const { return WaveOut && WaveOut::DeviceLost(WaveOut, reason); }
    // Whether the song or the planned output has ended; RenderInto then gives nothing.
    bool HasEnded() const { return SongEnded.load(); }
    std::uint8_t OutputBits() const { return BitsPerSample; }
    std::int32_t OutputChannels() const { return Channels; }

    // ---- What the chip plays, for a player's display ----------------------------------------
    // The chip as it sounds at output sample `at`: the last of the recent frames that started at
    // or before it (the oldest kept when `at` is older still; an empty view before the first).
    // Any thread may ask while another renders; the fill routines record each frame as it starts
    // without ever waiting (a frame that meets a reader is left out).
    ChipView View(std::uint64_t at) const;
    void RecordView();
    struct ViewHistory {
        // Frames: more than the device holds queued at 50 Hz in every output format, and at 44,100 Hz
        // 16-bit stereo at any frame rate.
        static constexpr std::size_t Size = 1024;
        mutable std::mutex Lock;
        ChipView Frames[Size];
        std::size_t Count = 0;  // recorded since the output last started over, at most Size kept
    };

    // ---- Chip-facing operations, level tables, defaults --------------------------------------
    void SetDefaults();
    void ResetChip();
    void ResetGenerators();
    void SetChipTimeBase(bool chipTicks);
    void BuildLevelTables();
    // Sets SampleRenderer for the mode, time base and output format.
    void SelectRenderer();
    // For the command-line player: frame rate in millihertz (10,000..1,000,000), and output
    // format (8 or 16 bits, 1 or 2 channels). Values outside these ranges are ignored.
    void SetFrameRate(std::uint32_t milliHz);
    // 24 bits only in the band-limited mode.
    void SetOutputFormat(std::uint8_t bits, std::int32_t channels);
    // For a player that wants part of a song. Positions count samples per channel from the song's
    // start. With an end, the song ends after that many samples, and the `fade` samples before it
    // fade out smoothly to silence; without one it plays as it would.
    void SetOutputEnd(std::optional<std::uint64_t> end, std::uint64_t fade = 0);
    // Moves the song on by that many samples without sound, as Seek does.
    void SkipSamples(std::uint64_t samples);
    // The band-limited mode counts time in chip ticks: it switches to the chip-tick base, and a
    // switch to the per-sample base is ignored while it is on. Back in the exact mode, 24-bit
    // output falls back to 16 bits.
    void SetRenderMode(RenderMode mode);
    // Sample rate of the band-limited mode, 8,000..192,000 Hz; other values are ignored. The exact
    // mode always renders at SampleRate.
    void SetBandLimitedRate(std::uint32_t hz);
    // Samples per second of what the current mode renders.
    std::uint32_t OutputRate() const { return Mode == RenderMode::BandLimited ? BandLimitedRate : SampleRate; }

    // ---- Song data: loader, sequencer, effects ---------------------------------------------
    // Loads a song from bytes: an LHA archive (its first member that holds a song), or a raw YM,
    // VTX or PSG file.
    bool LoadSongFromMemory(const std::string& name, const std::uint8_t* data, std::size_t size,
                            const SongLoadOptions& options = {});
    bool ParseSong(const SongLoadOptions& options = {});
    static std::uint32_t SwapBytes(std::uint32_t value, int count);
    void BuildSinusTable();
    void FillPlain();
    void FeedFrame();
    void RenderFrame();
    void RenderStep();
    bool EndTest();                    // true when the fill routine must return: the song has ended
    std::uint32_t LoopTarget() const;  // the frame a wrap goes to, always inside the song
    void FillYm5();
    void FillYm6();
    void DecodeYm5Frame();
    void DecodeYm6Frame();
    void EffectStep();
    bool FramesInterleaved() const { return (YmHeader[19] & 1) != 0; }

    // ---- Streaming -------------------------------------------------------------------------
    // The callback cannot release the device of a song that has played out (the device may not be
    // reset or closed from its own thread); this completes it on the controlling thread. Play, Stop,
    // and through Stop LoadSong and the destructor, do it first; a GUI polls it. Returns whether it did.
    bool FinishIfEnded();
    static void WaveOutCallback(WaveOut::DeviceHandle device, std::uint32_t message, std::uintptr_t instance,
                                std::uintptr_t param1, std::uintptr_t param2) noexcept;
    [[noreturn]] static void RaiseWaveError(WaveOut::MMRESULT code, const char* label);
    void ReleaseDevice();

    // Cuts and fades a rendered buffer where the planned output ends.
    std::size_t EndOutput(std::uint8_t* data, std::size_t bytes);

    static constexpr std::uint32_t BufferBytes = 65280;

    // ---- Seeking ---------------------------------------------------------------------------
    // Moves the song to sample `position` (per channel, at the output rate, counted from the last
    // rewind), forward or back, from wherever it is. The exact mode then renders byte for byte
    // what an uninterrupted render from the rewind renders from there on; the band-limited mode
    // renders the last 1.5 s before the position so that its steps and high-pass settle, and then
    // matches it but for a rare difference in the last bit. A position past the end leaves the
    // song ended. Nothing else before the position is rendered, and a seek back starts from a
    // state kept on the way. False, and nothing done, without a playable song or while the engine
    // plays on the device (Play seeks by itself).
    bool Seek(std::uint64_t position);
    // Samples per channel since the rewind: rendered, or passed by a seek.
    std::uint64_t Position() const { return OutputSamples; }

    // The engine's state. Only the engine's own code in player/ works on it; tests of player/
    // reach it through EngineInsides, which the tests define.
private:
    friend struct EngineInsides;
    friend struct EffectVoices;

    // The chip as this engine left it while another engine renders on it. Every operation that
    // touches the chip takes a turn on it first (a process-wide lock for the length of the
    // operation), so several engines may render at once on different threads.
    std::unique_ptr<CYmGlobals::ChipSeat> Seat;
    // Makes this engine the ActiveEngine unless another engine plays on the device now; false then.
    bool TakeDeviceTurn();

    // Seeking: the whole playback state saved and restored, and the states kept on the way.
    void SaveState(PlaybackState& state) const;
    void RestoreState(const PlaybackState& state);
    PlaybackTiming Timing() const;
    // Keeps the state when the history has no state near this position yet.
    void KeepState();
    // Back to the state the last rewind made, under the settings in effect now.
    void Rewind();
    // Moves the song on by that many samples through the silent renderers.
    void PassSilently(std::uint64_t samples);
    void RenderAndDrop(std::uint64_t samples);
    // Counts rendered samples into OutputSamples, cut at the output end, where the song ends;
    // returns how many count.
    std::uint64_t CountOutput(std::uint64_t samples);
    std::unique_ptr<PlaybackHistory> History;

    // The values that follow from the clock, the rates and the output format, one formula each.
    void DeriveTimerClock();
    void DeriveTicksPerSample();
    void DeriveFrameTicks();
    void DeriveFrameSamples();
    void DeriveBufferCapacity();
    // The steps every load shares: forget the previous song; refuse with a reason, leaving nothing
    // playable; parse the image in place and settle whether it can play.
    void BeginLoad();
    bool RefuseLoad(std::string reason);
    bool RefuseSong(std::string reason);
    bool FinishLoad(const std::string& name, const SongLoadOptions& options = {});
    // The VTX and PSG loaders: each turns the file into register-major frames in a new image.
    bool ParseVtx();
    bool ParsePsg();
    // Settles a song whose frames are in the image: its fill routine, timing, tables and length.
    bool FinishParse();

    // Empty after a successful load, else a short reason the song was refused.
    std::string LoadError;
    // Bytes of register data the last load completed because the file ended before them.
    std::uint32_t RegisterBytesMissing = 0;
    std::uint32_t ArchiveMembers = 0;  // of the archive a file load unpacked; 0 for a plain file
    // VTX and PSG songs: the file's first bytes (the image then holds the frames), and damage the
    // load put up with.
    std::string SongMagic;
    std::optional<std::uint8_t> PsgVersion;
    std::vector<std::string> LoadNotes;
    std::optional<ChipModel> ChipOverride;

    std::atomic<bool> SongFinished{false};  // both headers came back after the song's end
    // Play is queueing its two buffers; a refill waits for it, so that a device that plays the
    // first buffer at once cannot get the refilled first buffer ahead of the second.
    std::atomic<bool> Starting{false};
    ViewHistory Views;

    std::unique_ptr<CYmSong> Song;
    std::unique_ptr<CYmDecruncher> Decruncher;
    bool ChipTimeBase = false;  // the defaults switch it to true
    bool Loaded = false;
    WaveOut::DeviceHandle WaveOut = nullptr;
    std::uint16_t SampleRate = 44100;
    std::uint32_t ChipClock = 1773400;
    std::atomic<bool> Playing{false};
    std::atomic<bool> SongEnded{false};
    std::unique_ptr<std::uint8_t[]> Buffer1;
    std::unique_ptr<std::uint8_t[]> Buffer2;
    WaveOut::WaveHeader Header1;
    WaveOut::WaveHeader Header2;
    std::uint8_t SongKind = 0;
    std::uint16_t ChipTicksPerFrame = 4434;
    std::uint16_t SamplesPerFrame = 882;
    std::uint32_t FrameRate = 50000;
    std::uint8_t YmHeader[34] = {};
    std::uint32_t FrameCount = 0;
    std::uint32_t FrameData = 0;
    std::int32_t LoopFrame = 0;
    std::atomic<bool> LoopEnabled{false};
    std::uint8_t PanAL = 255, PanAR = 13, PanBL = 170, PanBR = 170, PanCL = 13, PanCR = 255;
    std::uint8_t BitsPerSample = 16;
    std::int32_t Channels = 2;
    std::uint32_t FramesTotal = 0;
    std::uint8_t Volume = 255;
    std::uint8_t VolumeMax = 255;
    std::uint8_t VoicesHeard = AllVoices;
    std::vector<DigiDrum> DigiDrums;
    SequencerState Sequencer;
    double FrameLenTicks = 4433.5;
    double FrameLenSamples = 882.0;
    std::uint8_t SinusTable[16][8] = {};
    std::uint32_t TimerClock = 2216750;
    FillRoutine FillBuffer = nullptr;
    bool QuietPass = false;  // the fill routine runs for PassSilently: nothing is heard
    // Where the output ends, its fade, and the samples per channel rendered since the rewind;
    // EndOutput cuts and fades each rendered buffer accordingly.
    std::optional<std::uint64_t> OutputEnd;
    std::uint64_t FadeLength = 0;
    std::uint64_t OutputSamples = 0;
    RenderMode Mode = RenderMode::Exact;
    RenderPlan AppliedPlan;
    std::uint32_t BandLimitedRate = 44100;
};

namespace CYmPlayer {
// The one current engine; the wave-out callback reaches the engine only through it.
extern std::atomic<CYmEngine*> ActiveEngine;
// Output of the chip's converter for level indices 0..31, as a fraction of 65,535: the YM2149's,
// and the AY-3-8910's, whose 16 levels each serve two indices.
extern const std::uint16_t DacTable[32];
extern const std::uint16_t AyDacTable[32];
}  // namespace CYmPlayer
