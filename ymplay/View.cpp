#include "ymplay/View.h"

#include <cmath>
#include <iterator>

#include "ymplay/Terminal.h"
#include "ymplay/Text.h"

namespace ymplay {
namespace {

constexpr const char* NoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// Drops trailing spaces and fits the line in width - 1 characters (the last column stays free so
// the cursor never wraps).
std::string Fitted(std::string line, std::size_t width) {
    line = CutToCharacters(line, width > 1 ? width - 1 : 0);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// How much of a voice line the view's width lets through: the level as a bar or as its number,
// the effect's whole name or its short one. One layout for all three voices, so columns line up.
struct VoiceLayout {
    bool Bar = true;
    bool LongEffect = true;
};

VoiceLayout LayoutFor(std::size_t width) {
    // Letter and note 12, level 2 + 19 (bar) or 2 + 5, mixer 2 + 10, effect 2 + 11 or 2 + 5.
    const std::size_t room = width > 1 ? width - 1 : 0;
    if (room >= 12 + 21 + 12 + 13) return {true, true};
    if (room >= 12 + 21 + 12 + 7) return {true, false};
    return {false, false};
}

// A voice is silent when nothing sets a level above zero: no envelope, a fixed level of 0, and
// no drum playing samples on it.
bool Silent(const VoiceView& v) {
    return !v.Envelope && v.Level == 0 && v.Effect != YmEffectKind::DigiDrum;
}

// The pitch the voice is heard at, if one: a Sync-Buzzer on the envelope sounds at the rate it
// restarts the envelope; otherwise the tone's, when the mixer lets it through. A drum plays
// samples, and a silent voice plays nothing.
std::optional<Note> HeardNote(const VoiceView& v, std::uint32_t clock) {
    if (Silent(v) || v.Effect == YmEffectKind::DigiDrum) return std::nullopt;
    if (v.Effect == YmEffectKind::SyncBuzzer && v.Envelope)
        return v.EffectRate > 0.0 ? std::optional(NoteAt(v.EffectRate)) : std::nullopt;
    if (!v.Tone) return std::nullopt;
    return NoteOf(v.Period, clock);
}

std::string LevelColumn(const VoiceView& v, bool heard, bool utf8, bool bar) {
    if (!heard) return Padded("muted", bar ? 19 : 5);
    if (v.Envelope) return Padded("env", bar ? 19 : 5);
    char level[8];
    std::snprintf(level, sizeof level, bar ? "  %2d" : "   %2d", v.Level);
    if (!bar) return level;
    std::string column;
    for (int i = 0; i < 15; ++i) column += i < v.Level ? (utf8 ? "\u2588" : "#") : (utf8 ? "\u00B7" : ".");
    return column + level;
}

std::string VoiceLine(char letter, const VoiceView& v, std::uint32_t clock, bool heard, bool utf8, VoiceLayout layout) {
    std::string line(1, letter);
    line += "  ";
    if (const std::optional<Note> note = HeardNote(v, clock)) {
        char cents[8];
        std::snprintf(cents, sizeof cents, "%+dc", note->Cents);
        line += Padded(note->Name, 4) + Padded(cents, 5);
    } else {
        line += Padded("---", 9);
    }
    line += "  " + LevelColumn(v, heard, utf8, layout.Bar) + "  ";
    line += v.Tone ? "tone " : "     ";
    line += v.Noise ? "noise" : "     ";
    if (v.Effect) {
        const EffectNames& names = EffectNamesOf(*v.Effect);
        line += std::string("  ") + (layout.LongEffect ? names.Long : names.Short);
    }
    return line;
}

}  // namespace

Note NoteOf(std::uint16_t period, std::uint32_t clock) {
    // A period of 0 plays as 1.
    return NoteAt(clock / 16.0 / std::max<std::uint16_t>(period, 1));
}

Note NoteAt(double hz) {
    const double semitones = 69.0 + 12.0 * std::log2(hz / 440.0);
    const long nearest = std::lround(semitones);
    Note note;
    const long index = ((nearest % 12) + 12) % 12;
    // MIDI's numbering: note 12 is C0, so the octave below 0 is -1.
    const long octave = (nearest - index) / 12 - 1;
    note.Name = std::string(NoteNames[index]) + std::to_string(octave);
    note.Cents = static_cast<int>(std::lround((semitones - static_cast<double>(nearest)) * 100.0));
    return note;
}

const EffectNames& EffectNamesOf(YmEffectKind kind) {
    // In the order of YmEffectKind.
    static constexpr EffectNames Table[] = {
        {"SID", "SID"}, {"drum", "drum"}, {"Sinus-SID", "sinus"}, {"Sync-Buzzer", "sync"}};
    static constexpr EffectNames Unknown = {"?", "?"};
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(Table) ? Table[index] : Unknown;
}

std::string EnvelopePicture(std::uint8_t shape, bool utf8) {
    const char* high = utf8 ? "\u203E" : "^";
    const std::string h3 = std::string(high) + high + high;
    switch (shape & 0x0F) {
    case 8:
        return "\\\\\\\\";
    case 10:
        return "\\/\\/";
    case 11:
        return "\\" + h3;
    case 12:
        return "////";
    case 13:
        return "/" + h3;
    case 14:
        return "/\\/\\";
    default:
        // 0..3 and 9 fall and hold low; 4..7 and 15 rise, then drop and hold low.
        return (shape & 0x0F) >= 4 && (shape & 0x0F) != 9 ? "/___" : "\\___";
    }
}

std::vector<std::string> ChipLines(const ChipView& view, unsigned voicesHeard, bool utf8, std::size_t width) {
    std::vector<std::string> lines;
    const VoiceLayout layout = LayoutFor(width);
    for (int c = 0; c < 3; ++c)
        lines.push_back(Fitted(
            VoiceLine(static_cast<char>('A' + c), view.Voices[c], view.Clock, voicesHeard >> c & 1, utf8, layout),
            width));
    // "envelope" becomes "env" where the whole line would not fit (it takes 42 characters at most).
    const bool longChip = width > 42;
    char chip[96];
    std::snprintf(chip, sizeof chip, longChip ? "noise %2u   envelope %2u %s  period %u" : "noise %2u  env %2u %s  period %u",
                  view.NoisePeriod, view.EnvelopeShape, EnvelopePicture(view.EnvelopeShape, utf8).c_str(),
                  view.EnvelopePeriod);
    lines.push_back(Fitted(chip, width));
    return lines;
}

namespace {

// Each line is fitted to the terminal, yet one made just before a resize may reach a narrower
// terminal: with the line wrap off while the block is written it is cut there instead of taking
// more rows, so the cursor still finds the block's first line.
constexpr const char* StartWrapOff = "\r\033[?7l";
constexpr const char* WrapOn = "\033[?7h";
// What an older block left is erased from the end of the first line written down, never from the
// top of the screen: a terminal that keeps what a clear of the whole screen takes (tmux does, by
// default) would otherwise gather a copy of the view in its history at every redraw while the
// view's first line is the screen's first.
constexpr const char* EraseBelow = "\033[J";

}  // namespace

void LiveBlock::Draw(const std::vector<std::string>& lines) {
    // The cursor rests at the start of the block's first line, where every terminal keeps it
    // through a resize, even one that re-wraps the old lines into more rows: the old block,
    // whatever it became, is all below the cursor, and the lines above it are the shell's. After
    // Ctrl-Z and a continue the cursor is below what the shell printed, and the block starts there.
    std::string frame = StartWrapOff;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        frame += lines[i];
        if (i == 0) frame += EraseBelow;
        if (i + 1 < lines.size()) frame += "\n";
    }
    frame += std::string(WrapOn) + "\r";
    if (lines.size() > 1) frame += "\033[" + std::to_string(lines.size() - 1) + "A";
    // Known before the first line shows: a Ctrl-Z from then on must move below the block.
    SetViewTerminal(fileno(Out), lines.size());
    // One write per redraw, so the terminal never shows half of one.
    std::fwrite(frame.data(), 1, frame.size(), Out);
    std::fflush(Out);
}

void LiveBlock::Finish(const std::string& last) {
    SetViewTerminal(-1, 0);
    const std::string frame = StartWrapOff + last + EraseBelow + WrapOn + "\n";
    std::fwrite(frame.data(), 1, frame.size(), Out);
    std::fflush(Out);
}

}  // namespace ymplay
