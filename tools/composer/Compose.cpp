#include <algorithm>
#include <array>
#include <cmath>

#include "Score.h"

namespace composer {
namespace {

// What one channel sounds like in one frame.
struct ChannelOut {
    bool sound = false;
    int period = 0;
    int volume = 0;  // 0..15 or kEnvelopeVolume
    int mix = 0;
    int noise = -1;  // noise period, -1 when the channel leaves it alone
    int envelopePeriod = 0;
    int restartShape = -1;  // the envelope shape to write this frame, -1 for none
};

// Where a voice stands in one frame: the note sounding and how long it has sounded.
struct Position {
    const Event* note = nullptr;  // null during a rest
    int frame = 0;
};

std::vector<Position> Positions(const Voice& voice, int speed, int frames) {
    std::vector<Position> out;
    out.reserve(frames);
    const Event* sounding = nullptr;
    int since = 0;
    for (const Event& e : voice.events) {
        if (e.kind == EventKind::Note) {
            sounding = &e;
            since = 0;
        } else if (e.kind == EventKind::Rest) {
            sounding = nullptr;
        }
        for (int k = 0; k < e.rows * speed; ++k) out.push_back({sounding, since++});
    }
    out.resize(frames);
    return out;
}

// Triangle wave through 0, +depth, 0, -depth over `period` frames; integer-only, so the song
// comes out the same everywhere.
int Vibrato(const Instrument& ins, int t) {
    if (ins.vibratoFrames == 0 || t < ins.vibratoDelay) return 0;
    const int p = ins.vibratoFrames;
    const int phase = (t - ins.vibratoDelay) % p;
    const int quarter = p / 4 > 0 ? p / 4 : 1;
    int tri;
    if (phase < quarter)
        tri = phase * ins.vibratoCents / quarter;
    else if (phase < 3 * quarter)
        tri = ins.vibratoCents - (phase - quarter) * ins.vibratoCents / quarter;
    else
        tri = -ins.vibratoCents + (phase - 3 * quarter) * ins.vibratoCents / quarter;
    return std::clamp(tri, -ins.vibratoCents, ins.vibratoCents);
}

double Frequency(int note, int cents) { return 440.0 * std::exp2((note - 69) / 12.0 + cents / 1200.0); }

// A period register value: clamped before rounding, so far-off pitches stay in range.
int Rounded(double period, int most) { return static_cast<int>(std::lround(std::clamp(period, 1.0, double(most)))); }

ChannelOut Sound(const Score& score, const Position& pos, int transpose) {
    ChannelOut out;
    if (!pos.note) return out;
    const Event& e = *pos.note;
    const Instrument& ins = score.instruments[e.instrument];
    const int t = pos.frame;
    int note = e.note + ins.arp.At(t, 0) + (ins.transposes ? transpose : 0);
    if (!e.chord.empty()) note += e.chord[(t / ins.chordFrames) % e.chord.size()];
    const double f = Frequency(note, ins.bend.At(t, 0) + Vibrato(ins, t));
    out.sound = true;
    out.period = Rounded(score.clock / (16.0 * f), 4095);
    out.volume = ins.volume.At(t, 15);
    out.mix = ins.mix.At(t, kMixTone);
    out.noise = ins.noise.At(t, -1);
    if (out.volume == kEnvelopeVolume) {
        if (ins.envelopeShape < 0)
            out.volume = 15;  // no envelope given: play it at full level
        else {
            // The repeating saws step 32 times per cycle, the triangles 64.
            const int steps = (ins.envelopeShape == 8 || ins.envelopeShape == 12) ? 32 : 64;
            const double fe = f * std::exp2(ins.envelopeOctave);
            out.envelopePeriod = Rounded(score.clock / (8.0 * steps * fe), 65535);
            if (t == 0 || ins.volume.At(t - 1, 15) != kEnvelopeVolume) out.restartShape = ins.envelopeShape;
        }
    }
    return out;
}

}  // namespace

Frames Compose(const Score& score) {
    Frames result;
    result.regs.assign(14, std::vector<std::uint8_t>(score.frames, 0));
    std::array<std::vector<ChannelOut>, 3> history;
    for (auto& h : history) h.reserve(score.frames);

    // Registers that keep their last value while nothing sets them (periods of silent
    // channels, noise, envelope period), so silence never makes a click.
    std::array<int, 3> period = {0, 0, 0};
    int noise = 0, envelopePeriod = 0;

    int frame = 0;
    for (const Play& play : score.order) {
        const Pattern& p = score.patterns[play.pattern];
        result.sections.push_back({p.name, play.transpose, frame, p.Frames()});
        std::vector<std::vector<Position>> positions;
        for (const Voice& v : p.voices) positions.push_back(Positions(v, p.speed, p.Frames()));

        for (int f = 0; f < p.Frames(); ++f, ++frame) {
            std::array<ChannelOut, 3> out{};
            for (int pass = 0; pass < 3; ++pass) {  // plain voices, then echoes, then overlays
                for (std::size_t k = 0; k < p.voices.size(); ++k) {
                    const Voice& v = p.voices[k];
                    if (pass != (v.overlay ? 2 : v.echo ? 1 : 0)) continue;
                    if (v.echo) {
                        const int from = frame - v.echoDelay;
                        if (from < 0) continue;
                        ChannelOut e = history[v.echoSource][from];
                        if (e.volume == kEnvelopeVolume) e.volume = 15;
                        e.volume = std::max(0, e.volume - v.echoDrop);
                        e.mix &= kMixTone;
                        e.noise = -1;
                        e.restartShape = -1;
                        out[v.channel] = e;
                    } else {
                        const ChannelOut s = Sound(score, positions[k][f], play.transpose);
                        if (!v.overlay || s.sound) out[v.channel] = s;
                    }
                }
            }

            int mixer = 0x3F;  // a set bit switches tone (0-2) or noise (3-5) off
            int owner = -1;
            for (int c = 0; c < 3; ++c) {
                const ChannelOut& o = out[c];
                history[c].push_back(o);
                if (!o.sound) {
                    result.regs[8 + c][frame] = 0;
                    continue;
                }
                period[c] = o.period;
                if (o.mix & kMixTone) mixer &= ~(1 << c);
                if (o.mix & kMixNoise) {
                    mixer &= ~(8 << c);
                    if (o.noise >= 0) noise = o.noise;
                }
                result.regs[8 + c][frame] = static_cast<std::uint8_t>(o.volume == kEnvelopeVolume ? 0x10 : o.volume);
                if (o.volume == kEnvelopeVolume && (owner < 0 || o.restartShape >= 0)) owner = c;
            }
            int shape = 255;  // 255 leaves the envelope running
            if (owner >= 0) {
                envelopePeriod = out[owner].envelopePeriod;
                if (out[owner].restartShape >= 0) shape = out[owner].restartShape;
            }
            for (int c = 0; c < 3; ++c) {
                result.regs[2 * c][frame] = static_cast<std::uint8_t>(period[c] & 0xFF);
                result.regs[2 * c + 1][frame] = static_cast<std::uint8_t>(period[c] >> 8);
            }
            result.regs[6][frame] = static_cast<std::uint8_t>(noise);
            result.regs[7][frame] = static_cast<std::uint8_t>(mixer);
            result.regs[11][frame] = static_cast<std::uint8_t>(envelopePeriod & 0xFF);
            result.regs[12][frame] = static_cast<std::uint8_t>(envelopePeriod >> 8);
            result.regs[13][frame] = static_cast<std::uint8_t>(shape);
        }
    }
    return result;
}

std::vector<std::uint8_t> WriteYm3(const Frames& frames) {
    std::vector<std::uint8_t> out = {'Y', 'M', '3', '!'};
    for (const auto& reg : frames.regs) out.insert(out.end(), reg.begin(), reg.end());
    return out;
}

}  // namespace composer
