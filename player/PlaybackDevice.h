#pragma once
// What the engine asks of its device player. The player itself lives in a library of its own,
// so that the engine links the sound-device layer only into programs that play.

#include <cstdint>
#include <string>

class PlaybackDevice {
public:
    virtual ~PlaybackDevice() = default;
    virtual void Play(std::uint64_t from) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool DeviceLost(std::string* reason) const = 0;
    virtual bool FinishIfEnded() = 0;
};
