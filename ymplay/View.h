#pragma once
// The live view while a song plays on a terminal: a line per voice (note, level, mixer, effect),
// a line for the noise and the envelope, the playlist line and the progress line, redrawn in place.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "player/CYmPlayer.h"
#include "ymplay/Terminal.h"

namespace ymplay {

// The note a tone period sounds at a chip clock (the tone runs at clock / 16 / period), in equal
// temperament with A4 at 440 Hz: the name with its octave ("C#4") and how far off it is in cents
// (-50..+50).
struct Note {
    std::string Name;
    int Cents = 0;
    bool operator==(const Note&) const = default;
};
Note NoteOf(std::uint16_t period, std::uint32_t clock);
// The note of a frequency in Hz.
Note NoteAt(double hz);

// An effect's name ("Sync-Buzzer"), and the short one a narrow view shows ("sync"; at most
// five characters).
struct EffectNames {
    const char* Long;
    const char* Short;
};
const EffectNames& EffectNamesOf(YmEffectKind kind);

// The envelope's shape as a small picture of its first periods ("/\/\" for 14).
std::string EnvelopePicture(std::uint8_t shape, bool utf8);

// The view's lines for the chip as it plays: one per voice, then the noise and envelope line.
// voicesHeard has bit 0 for A, 1 for B, 2 for C. Each line fits in width - 1 characters; from
// ViewMinColumns on, every column shows whole (a narrower view gives the level as its number and
// the effect by its short name). A voice shows the note it is heard at: a Sync-Buzzer's is the
// rate it restarts the envelope at; a silent voice (fixed level 0) shows none.
std::vector<std::string> ChipLines(const ChipView& view, unsigned voicesHeard, bool utf8, std::size_t width);

// Lines the view takes, and the least terminal it is drawn on: smaller ones get the progress
// line alone.
constexpr std::size_t ViewLineCount = 6;
constexpr std::size_t ViewMinColumns = 40;
constexpr std::size_t ViewMinRows = ViewLineCount + 2;

// Draws a block of lines in place on a terminal. Between redraws the cursor rests at the start
// of the block's first line; each redraw writes the first line again, erases from its end to the
// end of the screen and writes the rest, in one write (nothing above the block is touched, and
// nothing flickers). A
// terminal resized meanwhile, even one that re-wraps the old lines into more rows, keeps the
// cursor at that place, so no fragment of an old block stays. After Ctrl-Z and a continue the
// block is drawn afresh where the cursor is.
class LiveBlock {
public:
    explicit LiveBlock(std::FILE* out) : Out(out) {}
    void Draw(const std::vector<std::string>& lines);
    // Replaces the block with a last line and moves below it.
    void Finish(const std::string& last);

private:
    std::FILE* Out;
};

}  // namespace ymplay
