// The quiet runs of a seek: the steps of a frame that pass without sound are taken in one go.
// The timers and the frame's time follow exactly the arithmetic of EffectStep, step by step (a
// voice whose period comes round before anything else runs in a tight loop); the events are
// counted, and the chip then passes the time in one renderer call, split where a Sync-Buzzer last
// restarted the envelope, the only event the generators hear.

#include "player/EffectSteps.h"
#include "player/Sequencer.h"

using namespace CYmGlobals;
using namespace EffectSteps;

namespace {

// A voice's timer events while time passes without sound: what they do to the timing is
// followed step by step, what they write only as far as the state after them needs it.
struct QuietVoice {
    bool On = false;
    double Elapsed = 0.0;
    double Period = 0.0;
    std::uint64_t Units = 0;     // the period as the countdown adds it
    std::uint32_t Left = 0;      // events until the voice stops (a drum's samples)
    std::uint32_t Fired = 0;     // events fired
    std::uint64_t LastStep = 0;  // the step of the last one
    std::uint32_t LastAt = 0;    // the whole units pending when it fired
};

// The steps of one frame taken without sound: the frame's time, the countdown and the count of
// steps, moved on by the steps EffectStep would take, never up to `Reach`, where the renderer's
// buffer would be full.
struct QuietRun {
    double Len;           // the frame's length
    std::uint64_t Reach;  // 32.32
    double Frame;         // the frame's time so far
    std::uint64_t Due;    // the countdown, 32.32
    std::uint64_t Units;  // the last step's units
    std::uint64_t Steps = 0;

    // A voice's event at the step about to be taken.
    void Fire(QuietVoice& q, std::uint64_t due) {
        ++q.Fired;
        q.LastStep = Steps;
        q.LastAt = static_cast<std::uint32_t>(due >> 32);
    }

    // A run of steps in which voice `q`'s timer alone decides the time, between two events of
    // voice `o`: a first step to q's next event, steps of exactly its period (each firing it
    // again), and a last one to o's event when that comes before q's. Each is the step
    // EffectStep takes there; the run stops short of anything else (the frame's end, a drum's
    // last sample, a tie, a rounding that does not land q's timer on its period, a full buffer).
    bool Run(QuietVoice& q, QuietVoice& o) {
        if (!q.On) return false;
        const double p = q.Period;
        const double po = o.Period;
        double f = Frame;
        double x = o.Elapsed;
        std::uint64_t at = Due;
        // The first step: q may fire at its start, and o too.
        const bool firesQ = q.Elapsed == 0.0;
        const bool firesO = o.On && x == 0.0;
        const double first = p - q.Elapsed;
        if (!(first < Len - f) || (o.On && !(first < po - x && x + first < po))) return false;
        if (!(q.Elapsed + first >= p) || (firesO && o.Left < 2) || (firesQ && q.Left < 2)) return false;
        std::uint64_t n = firesQ ? q.Units : StepUnits(first);
        if (Due + n >= Reach) return false;
        if (firesO) {
            Fire(o, Due);
            --o.Left;
        }
        std::uint32_t fired = firesQ ? 1 : 0;
        std::uint64_t firedAt = Due;
        std::uint64_t k = 1;
        f += first;
        x += first;
        at += n;
        // Steps of q's period, while nothing else comes first.
        const std::uint64_t whole = q.Units;
        while (fired + 1 < q.Left && p < Len - f && (!o.On || (p < po - x && x + p < po)) && at + whole < Reach) {
            firedAt = at;
            f += p;
            x += p;
            at += whole;
            ++fired;
            ++k;
        }
        if (k > 1) n = whole;
        double elapsed = 0.0;
        // The step to o's event, q firing at its start.
        if (o.On && fired + 1 < q.Left) {
            const double last = po - x;
            if (last < p && last < Len - f && x + last >= po) {
                const std::uint64_t m = StepUnits(last);
                if (at + m < Reach) {
                    firedAt = at;
                    f += last;
                    x = 0.0;
                    elapsed = last;
                    at += m;
                    n = m;
                    ++fired;
                    ++k;
                }
            }
        }
        Frame = f;
        if (o.On) o.Elapsed = x;
        q.Elapsed = elapsed;
        if (fired != 0) {
            q.Fired += fired;
            q.Left -= fired;
            q.LastStep = Steps + k - 1;
            q.LastAt = static_cast<std::uint32_t>(firedAt >> 32);
        }
        Due = at;
        Units = n;
        Steps += k;
        return true;
    }

    // What a step does to a voice after the step is known, as EffectStep does it.
    void Advance(QuietVoice& q, bool fires, double step) {
        if (!q.On) return;
        if (fires) {
            Fire(q, Due);
            if (--q.Left == 0) {
                q.On = false;  // stopped by this event: its time stands still
                return;
            }
        }
        q.Elapsed = TimerAfter(q.Elapsed, step, q.Period);
    }

    // Any other step, as EffectStep takes it; false when it would fill the buffer.
    bool OneStep(QuietVoice& first, QuietVoice& second) {
        double step = Len - Frame;
        const bool fires0 = first.On && first.Elapsed == 0.0;
        const bool fires1 = second.On && second.Elapsed == 0.0;
        if (first.On) step = UpToEvent(step, first.Elapsed, first.Period);
        if (second.On) step = UpToEvent(step, second.Elapsed, second.Period);
        if (!(step > 0.0)) step = 0.0;
        const std::uint64_t n = StepUnits(step);
        if (Due + n >= Reach) return false;
        Advance(first, fires0, step);
        Advance(second, fires1, step);
        Frame += step;
        Due += n;
        Units = n;
        ++Steps;
        return true;
    }

    // Steps until the frame ends or the buffer would fill. The two voices by name, so that the
    // loops keep them in registers.
    void TakeSteps(QuietVoice voice[2]) {
        QuietVoice first = voice[0];
        QuietVoice second = voice[1];
        while (Frame < Len) {
            if (Run(first, second) || Run(second, first)) continue;
            if (!OneStep(first, second)) break;
        }
        voice[0] = first;
        voice[1] = second;
    }
};

// The chip passes the run's time, the envelope restarted where the last Sync-Buzzer event was.
void PassChipTime(const QuietVoice voice[2], const SequencerState& s, std::uint64_t due) {
    int restart = -1;
    for (int v = 0; v < 2; ++v) {
        if (voice[v].Fired == 0 || s.FxKind[v] != FxSyncBuzzer) continue;
        if (restart < 0 || voice[v].LastStep >= voice[restart].LastStep) restart = v;
    }
    const std::uint32_t whole = static_cast<std::uint32_t>(due >> 32);
    const std::uint64_t fraction = due & 0xFFFFFFFFu;
    std::uint32_t before = restart < 0 ? whole : voice[restart].LastAt;
    if (before != 0) {
        FrameDue = std::uint64_t{before} << 32;
        SampleRenderer();
    }
    if (restart >= 0) WriteEnvShape(s.FxValue[restart] & 0x0F);
    FrameDue = (std::uint64_t{whole - before} << 32) | fraction;
    if (whole != before) SampleRenderer();
    FrameDue = fraction;
}

}  // namespace

// Events a DigiDrum voice has left: one per sample from its position on; a drum the song
// lacks, or a position outside it, stops the voice at its next event.
std::uint32_t SongSequencer::DrumEventsLeft(int voice) const {
    const std::uint8_t n = State.FxValue[voice];
    const std::int32_t pos = State.FxSamplePos[voice];
    if (n >= Current->DigiDrums.size() || pos < 0 || pos >= Current->DigiDrums[n].Size) return 1;
    return static_cast<std::uint32_t>(Current->DigiDrums[n].Size - pos);
}

// Takes the steps of the current frame that can pass in one go without sound: while the frame
// lasts, the song goes on and the renderer's buffer cannot fill. Returns whether it took any step.
bool SongSequencer::TakeQuietSteps(double len) {
    SequencerState& s = State;
    if (FramePending || FrameDone != 0 || !(s.FrameElapsed < len)) return false;
    if (s.FramesPlayed >= FramesTotal && !(LoopEnabled && Current->FrameCount != 0)) return false;
    const std::uint64_t reach = std::uint64_t{SilentReach(Time->ChipTimeBase, Time->BandLimited())} << 32;
    if (reach <= (FrameDue & ~std::uint64_t{0xFFFFFFFFu})) return false;

    QuietVoice voice[2];
    for (int v = 0; v < 2; ++v) {
        QuietVoice& q = voice[v];
        q.On = s.FxChannel[v] != 0;
        q.Elapsed = s.FxElapsed[v];
        q.Period = s.FxPeriod[v];
        q.Units = StepUnits(q.Period);
        // A frame has far fewer events than this, so only a drum's count runs out.
        q.Left = q.On && s.FxKind[v] == FxDigiDrum ? DrumEventsLeft(v) : 0xFFFFFFFFu;
    }
    QuietRun run{len, reach, s.FrameElapsed, FrameDue, s.NextStep};
    run.TakeSteps(voice);
    if (run.Steps == 0) return false;

    PassChipTime(voice, s, run.Due);
    // The levels the events leave, in the order they were written.
    const int earlier = voice[1].Fired != 0 && (voice[0].Fired == 0 || voice[1].LastStep < voice[0].LastStep) ? 1 : 0;
    for (int v : {earlier, 1 - earlier}) {
        if (voice[v].Fired != 0) FireEvents(v, voice[v].Fired);
    }
    for (int v = 0; v < 2; ++v) s.FxElapsed[v] = voice[v].Elapsed;
    s.FrameElapsed = run.Frame;
    s.NextStep = run.Units;
    return true;
}
