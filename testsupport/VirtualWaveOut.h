#pragma once
// The virtual wave-out device for tests and benchmarks: plays at real time, as fast as it can, or
// only when the test lets buffers through; keeps what it played; fails any one call on request.
// It is installed as the device layer's backend, so the program itself never holds it; it counts,
// refuses and keeps track of the device calls itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/WaveOut.h"
#include "platform/WaveOutBackend.h"

namespace WaveOut {

// Which backend the next GetDevCaps and Open use: the real device or the virtual one. Devices
// already open keep their backend.
enum class Backend { Alsa, Virtual };
void SelectBackend(Backend backend);

// Controls of the virtual device. Its state is process-wide.
namespace Virtual {

enum class Pace {
    AsFastAsItCan,  // a queued buffer is played at once
    RealTime,       // a buffer takes its play time at the open format
    Held,           // buffers wait until Release lets them through; a buffer queued after a
                    // Reset waits too, so a Stop that overlaps a refill needs a Release or a new pace
};

enum class Call { GetDevCaps, Open, PrepareHeader, Write, Reset, UnprepareHeader, Close };

struct CallCounts {
    int GetDevCaps = 0, Open = 0, PrepareHeader = 0, Write = 0, Reset = 0, UnprepareHeader = 0, Close = 0;
};

// Back to the start state: a device present and not lost, pace AsFastAsItCan, no failures armed, empty
// recording, zero counts. Devices still open are not touched.
void Restore();
void SetPace(Pace pace);
void SetDevicePresent(bool present);
// Whether played bytes are kept for Recorded (on after Restore).
void SetRecording(bool on);
// Loses every virtual device, open or opened later, for that reason, as a real one is lost when its
// sound server quits: it keeps its pace but plays (and records) nothing more. Restore finds it again.
void LoseDevice(const std::string& reason);
// The occurrence-th call of that kind from now on (1 = the next one) returns code and does nothing.
void FailCall(Call call, MMRESULT code, int occurrence = 1);
// In pace Held: lets that many more buffers finish playing.
void Release(int buffers);
// Blocks until the device has finished `buffers` buffers in all since Restore, or the timeout
// (milliseconds) passes; returns whether it got there.
bool WaitPlayed(int buffers, int timeoutMs);

std::vector<std::uint8_t> Recorded();  // every byte played since Restore, in order
std::size_t RecordedSize();
CallCounts Counts();  // successful and failed calls since Restore
int OpenDevices();    // virtual devices open now
int QueuedHeaders();  // headers queued at open virtual devices now
int PlayedBuffers();  // buffers played since Restore

}  // namespace Virtual

}  // namespace WaveOut
