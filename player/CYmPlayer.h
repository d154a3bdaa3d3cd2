#pragma once
// The player engine: the one object programs talk to. It is made of parts used in one direction:
// the song (what the loader made of a file), the renderer (its settings, the plan, seeking and
// rendering) with the sequencer that plays the song under it, and the device player, which streams
// the renderer's output to the sound device. Programs use the operations below only; a program
// that never plays on the device links no sound-device library.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "player/SongRecords.h"

class CYmSong;
class SongRenderer;
class PlaybackDevice;

class CYmEngine {
public:
    CYmEngine();
    virtual ~CYmEngine();
    CYmEngine(const CYmEngine&) = delete;
    CYmEngine& operator=(const CYmEngine&) = delete;

    // ---- Loading ----------------------------------------------------------------------------
    // Loads the song of an embedded resource (an LHA archive), or of bytes: an LHA archive (its
    // first member that holds a song) or a raw YM file. Stops the device first. A load plays at
    // 2 MHz and keeps the loop, the volume, the layout and the voices; Configure sets up a render.
    // False, and nothing playable left, when the song is refused: LoadFailure() says why.
    bool LoadSong(const std::string& name);
    bool LoadSongFromMemory(const std::string& name, const std::uint8_t* data, std::size_t size,
                            const SongLoadOptions& options = {});
    bool IsLoaded() const;
    // Empty after a successful load, else a short reason the song was refused.
    const std::string& LoadFailure() const;
    // The loaded song's facts; the clock and frame rate are the ones it plays at now.
    SongFacts Facts() const;

    // ---- Setting up a render ----------------------------------------------------------------
    // Sets up the loaded song's render by one value, checked as a whole against RenderLimits:
    // settings outside them raise std::invalid_argument saying which, and change nothing; so does
    // a call without a loaded song (std::logic_error). Returns the span the render then gives (also
    // kept as Plan()), and stands at its start: RenderInto gives the same bytes after the same
    // Configure, whatever was rendered, sought or played before. A looping song cut off fades over
    // DefaultFadeSeconds unless the request says otherwise; band-limited output cut short always
    // fades over EndRampSeconds at least, so the cut does not click; exact output with no fade is
    // cut hard.
    RenderPlan Configure(const RenderSettings& settings);
    const RenderPlan& Plan() const;
    static constexpr double DefaultFadeSeconds = 5.0;
    static constexpr double EndRampSeconds = 0.02;
    static constexpr std::uint32_t BufferBytes = 65280;  // the most one RenderInto gives
    static constexpr unsigned AllVoices = RenderLimits::AllVoices;

    // The settings the About window changes one at a time, each taking effect at once. A value
    // outside RenderLimits raises std::invalid_argument and changes nothing.
    void SetChipClock(std::int32_t clock);
    // The low 7 bits pick one of the seven stereo layouts, 0..6.
    void SetStereoLayout(std::uint8_t mode);
    void SetVolume(std::uint8_t volume);
    void SetLoop(bool enabled);
    // The voices that are heard: bit 0 for A, 1 for B, 2 for C; other bits are ignored. A voice
    // left out is silent in the output while the chip, its effects and drums play on unchanged, so
    // it can be brought back at any time. Kept from song to song; AllVoices at the start.
    void SetVoiceMask(unsigned mask);
    unsigned VoiceMask() const;
    // The chip whose levels the output takes: the song's own unless one is named here (Facts()
    // says which plays). Kept from song to song; none at the start.
    void SetChip(std::optional<ChipModel> chip);
    bool LoopOn() const;
    std::uint8_t VolumeLevel() const;
    // The stereo layout's weights: A left, A right, B left, B right, C left, C right.
    std::array<std::uint8_t, 6> StereoWeights() const;

    // ---- Rendering --------------------------------------------------------------------------
    // Renders the song's next samples into out: one fill of whole samples, at most
    // min(out.size(), BufferBytes) bytes, fewer only when the song ends with it. Returns the bytes
    // written; 0 once the song has ended (or when out cannot hold one sample). A larger span is not
    // filled further: callers loop, as the streaming does buffer by buffer. Allocates nothing and
    // raises nothing, so the wave-out callback may call it. Other engines may render on other
    // threads meanwhile (they take turns on the chip); one engine is used by one thread at a time.
    std::size_t RenderInto(std::span<std::uint8_t> out) noexcept;
    // Whether the song or the planned output has ended; RenderInto then gives nothing.
    bool HasEnded() const;
    // Moves the song to sample `position` (per channel, at the output rate, counted from the start)
    // forward or back, from wherever it is. The exact mode then renders byte for byte what an
    // uninterrupted render from the start renders from there on; the band-limited mode renders the
    // last 1.5 s before the position so that its steps and high-pass settle, and then matches it
    // but for a rare difference in the last bit. A position past the end leaves the song ended.
    // False, and nothing done, without a playable song or while the engine plays on the device
    // (Play seeks by itself).
    bool Seek(std::uint64_t position);
    // Samples per channel since the start: rendered, or passed by a seek.
    std::uint64_t Position() const;
    std::uint32_t OutputRate() const;
    std::uint8_t OutputBits() const;
    std::int32_t OutputChannels() const;

    // ---- What the chip plays, for a player's display ----------------------------------------
    // The chip as it sounds at output sample `at`: the last of the recent frames that started at
    // or before it (the oldest kept when `at` is older still; an empty view before the first).
    // Any thread may ask while another renders.
    ChipView View(std::uint64_t at) const;

    // ---- Playing on the sound device --------------------------------------------------------
    // Play is defined in the device player's library, which only the programs that play link.
    // Plays the song from its start, or from sample `from` (passed silently), on the default
    // device, streaming RenderInto's output; raises std::runtime_error with the device's reason
    // when the device fails. Nothing happens while another engine plays on the device: one
    // engine plays there at a time.
    void Play(std::uint64_t from = 0);
    // Stops the device and releases it; raises like Play when the release fails.
    void Stop();
    bool IsPlaying() const;
    // Whether the device the song plays on was lost (its sound server quit, its card went away),
    // and the system's words for why; the song then goes on in silence until it is stopped.
    bool DeviceLost(std::string* reason = nullptr) const;
    // The callback cannot release the device of a song that has played out (the device may not be
    // reset or closed from its own thread); this completes it on the controlling thread. Play and
    // Stop do it first; a GUI polls it. Returns whether it did.
    bool FinishIfEnded();

protected:
    // The parts, for the engine's own tests: each is checked through its own operations.
    CYmSong& SongPart() { return *Song; }
    SongRenderer& RendererPart() { return *Renderer; }
    PlaybackDevice* DevicePart() { return Device.get(); }  // null before the first Play

private:
    // Refuses a setting outside the limits, where it is made.
    static void Require(const std::string& problem);

    std::unique_ptr<CYmSong> Song;
    std::unique_ptr<SongRenderer> Renderer;
    std::unique_ptr<PlaybackDevice> Device;  // made by the first Play
};

namespace CYmPlayer {
// The engine that plays on the sound device; the wave-out callback reaches the engine only
// through it. A new engine takes it unless another engine plays now.
extern std::atomic<CYmEngine*> ActiveEngine;
// Makes `engine` the ActiveEngine unless another engine plays on the device now; false then.
bool TakeDeviceTurn(CYmEngine& engine);
}  // namespace CYmPlayer
