#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace composer {

// A score error, with the line of the score it was found on.
class ScoreError : public std::runtime_error {
public:
    ScoreError(int line, const std::string& what)
        : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
    int line() const { return line_; }

private:
    int line_;
};

// A per-frame table. Past its end it repeats from `loop`, or holds its last value when there
// is no loop mark.
struct Table {
    std::vector<int> values;
    int loop = -1;
    int At(int frame, int fallback) const;
};

inline constexpr int kEnvelopeVolume = 16;  // a volume entry "e": the channel follows the envelope
inline constexpr int kMixTone = 1;
inline constexpr int kMixNoise = 2;

struct Instrument {
    std::string name;
    Table volume;            // 0..15, or kEnvelopeVolume
    Table arp;               // semitones added to the note
    Table bend;              // cents added to the note
    Table mix;               // kMixTone | kMixNoise
    Table noise;             // noise period 0..31
    int envelopeShape = -1;  // shape written when a note first uses the envelope
    int envelopeOctave = 0;  // the envelope's pitch relative to the note, in octaves
    int vibratoDelay = 0, vibratoCents = 0, vibratoFrames = 0;
    int chordFrames = 1;     // frames per chord step of an arpeggio
    bool transposes = true;  // false for drums: pattern transposition leaves them alone
};

enum class EventKind { Note, Rest, Tie };

struct Event {
    EventKind kind = EventKind::Rest;
    int note = 0;            // MIDI number, 69 = A4 = 440 Hz
    std::vector<int> chord;  // arpeggio offsets in semitones; empty for a single note
    int instrument = -1;
    int rows = 0;
    int line = 0;
};

// One voice of a pattern. A plain voice owns its channel; an overlay takes the channel over
// while it plays a note (drums over the bass); an echo replays another channel later, quieter.
struct Voice {
    int channel = 0;  // 0..2 for A..C
    bool overlay = false;
    bool echo = false;
    int echoSource = 0, echoDelay = 0, echoDrop = 0;
    std::vector<Event> events;
    int line = 0;
};

struct Pattern {
    std::string name;
    int speed = 6;  // frames per row
    int rows = 0;
    std::vector<Voice> voices;
    int Frames() const { return rows * speed; }
};

struct Play {
    int pattern = 0;
    int transpose = 0;
    int line = 0;
};

struct Score {
    int clock = 1773400;
    int frames = 0;  // the declared song length; the order must fill it exactly
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<Play> order;
};

// Parses the score text; throws ScoreError.
Score ParseScore(const std::string& text);

// One section of the song as placed in the frame stream.
struct Section {
    std::string pattern;
    int transpose = 0;
    int firstFrame = 0;
    int frames = 0;
};

// The song as register values: regs[r][f] is register r of frame f, the YM3! interleaved order.
struct Frames {
    std::vector<std::vector<std::uint8_t>> regs;  // 14 registers
    std::vector<Section> sections;
};

Frames Compose(const Score& score);

// The YM3! file: "YM3!" and then the 14 registers of every frame, interleaved.
std::vector<std::uint8_t> WriteYm3(const Frames& frames);

}  // namespace composer
