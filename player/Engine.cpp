// The engine put together from its parts, and the operations programs use, each handed to the
// part that does it.

#include "player/CYmPlayer.h"

#include <mutex>
#include <stdexcept>

#include "player/PlaybackDevice.h"
#include "player/Renderer.h"
#include "player/SongLoader.h"

namespace {

// Guards the hand-over of ActiveEngine, so that an engine looked at is not destroyed meanwhile.
std::mutex ActiveEngineLock;

}  // namespace

namespace CYmPlayer {

// The engine that last took the device turn, or null. It is a plain reference without ownership,
// which is why the destructor has to withdraw it.
std::atomic<CYmEngine*> ActiveEngine{nullptr};

// Refuses only while a different engine is playing. An idle holder is replaced without being told,
// and an engine that already has the turn gets it again. The check and the store share one lock,
// so two engines asking at once cannot both find the place free.
bool TakeDeviceTurn(CYmEngine& engine) {
    const std::lock_guard lock(ActiveEngineLock);
    CYmEngine* active = ActiveEngine.load();
    if (active && active != &engine && active->IsPlaying()) return false;
    ActiveEngine.store(&engine);
    return true;
}

}  // namespace CYmPlayer

// The renderer is built on *Song, so Song has to be declared before Renderer in the class. The
// answer of TakeDeviceTurn is ignored: if another engine is playing, it keeps the turn and this
// one is still built.
CYmEngine::CYmEngine() : Song(std::make_unique<CYmSong>()), Renderer(std::make_unique<SongRenderer>(*Song)) {
    CYmPlayer::TakeDeviceTurn(*this);
    Renderer->SetDefaults();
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
    // Taken down from the user to the used: the renderer was given a reference to the song, so the
    // song goes last.
    Device.reset();
    Renderer.reset();
    Song.reset();
    // A later engine may already have taken over; only this engine's own reference is cleared.
    const std::lock_guard lock(ActiveEngineLock);
    // The exchange needs a variable it can overwrite with the value found when the comparison
    // fails, hence the copy of this.
    CYmEngine* self = this;
    CYmPlayer::ActiveEngine.compare_exchange_strong(self, nullptr);
}

// An empty text means the check passed; anything else becomes the message of the exception.
void CYmEngine::Require(const std::string& problem) {
    if (!problem.empty()) throw std::invalid_argument(problem);
}

// Playback stops before the song is touched, because the renderer works on that same object; if
// Stop throws, the old song stays. A failed load is reported by false, with the reason in
// LoadFailure.
bool CYmEngine::LoadSong(const std::string& name) {
    Stop();
    LoadSongResource(*Song, name);
    Song->KeepFacts();
    Renderer->SongLoaded();
    return Song->Loaded;
}

bool CYmEngine::LoadSongFromMemory(const std::string& name, const std::uint8_t* data, std::size_t size,
                                   const SongLoadOptions& options) {
    Stop();
    LoadSongBytes(*Song, name, data, size, options);
    Song->KeepFacts();
    Renderer->SongLoaded();
    return Song->Loaded;
}

bool CYmEngine::IsLoaded() const { return Song->Loaded; }

const std::string& CYmEngine::LoadFailure() const { return Song->LoadError; }

// Starts from the song's own facts, then replaces clock, frame rate and chip with the values the
// renderer is using, so they follow later settings.
SongFacts CYmEngine::Facts() const {
    SongFacts facts = Song->Facts();
    facts.Clock = Renderer->Timing().ChipClock;
    facts.FrameRateMilli = Renderer->Timing().FrameRate;
    facts.Chip = Renderer->ChipInEffect();
    return facts;
}

// The renderer is not touched until all three checks pass. Bad settings throw
// std::invalid_argument, which is itself a std::logic_error, so a caller telling the cases apart
// must catch it first.
RenderPlan CYmEngine::Configure(const RenderSettings& settings) {
    Require(RenderLimits::Check(settings));
    if (!Song->Loaded) throw std::logic_error("no song is loaded to render");
    if (IsPlaying()) throw std::logic_error("the song plays on the device; stop it before setting up a render");
    return Renderer->Configure(settings);
}

const RenderPlan& CYmEngine::Plan() const { return Renderer->Plan(); }

// Puts the one value into otherwise default settings, so it meets the same limits as in Configure.
// The check comes before the cast to unsigned.
void CYmEngine::SetChipClock(std::int32_t clock) {
    RenderSettings setting;
    setting.Clock = clock;
    Require(RenderLimits::Check(setting));
    Renderer->SetChipClock(static_cast<std::uint32_t>(clock));
}

void CYmEngine::SetStereoLayout(std::uint8_t mode) {
    RenderSettings setting;
    setting.Layout = mode;
    Require(RenderLimits::Check(setting));
    Renderer->SetStereoLayout(mode);
}

void CYmEngine::SetVolume(std::uint8_t volume) { Renderer->SetVolume(volume); }

void CYmEngine::SetLoop(bool enabled) { Renderer->Sequencer().SetLoop(enabled); }

void CYmEngine::SetVoiceMask(unsigned mask) { Renderer->SetVoiceMask(mask); }

unsigned CYmEngine::VoiceMask() const { return Renderer->VoiceMask(); }

void CYmEngine::SetChip(std::optional<ChipModel> chip) { Renderer->SetChip(chip); }

bool CYmEngine::LoopOn() const { return Renderer->Sequencer().LoopOn(); }

std::uint8_t CYmEngine::VolumeLevel() const { return Renderer->VolumeLevel(); }

std::array<std::uint8_t, 6> CYmEngine::StereoWeights() const { return Renderer->StereoWeights(); }

std::size_t CYmEngine::RenderInto(std::span<std::uint8_t> out) noexcept { return Renderer->RenderInto(out); }

bool CYmEngine::HasEnded() const { return Renderer->HasEnded(); }

bool CYmEngine::Seek(std::uint64_t position) { return Renderer->Seek(position); }

std::uint64_t CYmEngine::Position() const { return Renderer->Position(); }

std::uint32_t CYmEngine::OutputRate() const { return Renderer->OutputRate(); }

std::uint8_t CYmEngine::OutputBits() const { return Renderer->OutputBits(); }

std::int32_t CYmEngine::OutputChannels() const { return Renderer->OutputChannels(); }

ChipView CYmEngine::View(std::uint64_t at) const { return Renderer->View(at); }

void CYmEngine::Stop() {
    if (Device) Device->Stop();
}

bool CYmEngine::IsPlaying() const { return Renderer->Playing.load(); }

// Without a device the answer is false and reason is left as it was.
bool CYmEngine::DeviceLost(std::string* reason) const { return Device && Device->DeviceLost(reason); }

bool CYmEngine::FinishIfEnded() { return Device && Device->FinishIfEnded(); }
