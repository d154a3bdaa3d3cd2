/*
 * Turns score text into a Score that Compose can index without further checks. The text is read
 * line by line: a comment is cut off, the rest is split into words, and the first word selects the
 * handler. An open pattern collects voices until a later statement or the end of the text closes
 * it, and its voice lengths are checked at that point. Names are resolved to indexes as they are
 * read, so instruments and patterns must be defined before they are used. The first problem found
 * throws ScoreError and no partial score comes back.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>

#include "Score.h"

namespace composer {

// `frame` must not be negative. With values 15 12 10 8 and loop 2, n is 4: frame 3 reads 8, frame
// 4 wraps to index 2 + 0 % 2 and reads 10, frame 5 reads 8, frame 6 reads 10 again.
int Table::At(int frame, int fallback) const {
    if (values.empty()) return fallback;
    const int n = static_cast<int>(values.size());
    if (frame < n) return values[frame];
    if (loop < 0) return values.back();
    // The divisor is at least 1 because ParseTable rejects a loop mark with nothing after it.
    return values[loop + (frame - n) % (n - loop)];
}

namespace {

std::vector<std::string> Split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The whole word must be one decimal number within lo..hi, both ends included. A value too large
// for int fails in from_chars and is reported as not a number rather than as out of range.
int ToInt(const std::string& s, int line, int lo, int hi, const std::string& what) {
    int v = 0;
    const char* first = s.data();
    // from_chars does not accept a leading plus, so it is stepped over here to let "+12" through.
    if (!s.empty() && s[0] == '+') ++first;
    const auto [end, ec] = std::from_chars(first, s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || first == s.data() + s.size())
        throw ScoreError(line, what + " \"" + s + "\" is not a number");
    if (v < lo || v > hi)
        throw ScoreError(line, what + " " + s + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

// A table row: values, "|" before the part that loops, and "v*n" for n copies of v.
// `value` turns one word into a number.
template <class ValueOf>
Table ParseTable(const std::vector<std::string>& words, int line, ValueOf value) {
    // words[0] is the setting's name, so values start at index 1. "volume 15 12*3 | 10 8" gives 15
    // 12 12 12 10 8 with loop 4, the index of the 10.
    Table t;
    for (std::size_t k = 1; k < words.size(); ++k) {
        const std::string& w = words[k];
        if (w == "|") {
            if (t.loop >= 0) throw ScoreError(line, "a table has only one loop mark");
            // The mark stores the count of values so far, which is the index the next value will
            // get. Copies are already expanded, so the index is in frames.
            t.loop = static_cast<int>(t.values.size());
            continue;
        }
        int copies = 1;
        std::string v = w;
        if (const auto star = w.find('*'); star != std::string::npos) {
            v = w.substr(0, star);
            copies = ToInt(w.substr(star + 1), line, 1, 10000, "repeat count");
        }
        const int x = value(v);
        t.values.insert(t.values.end(), copies, x);
    }
    if (t.values.empty()) throw ScoreError(line, "\"" + words[0] + "\" needs at least one value");
    // A loop equal to the size would make Table::At divide by zero.
    if (t.loop == static_cast<int>(t.values.size())) throw ScoreError(line, "nothing follows the loop mark");
    return t;
}

// Offsets in semitones from the written note. Each list begins with 0, so the arpeggio starts on
// the note itself, and Sound steps through the list in this order.
const std::map<std::string, std::vector<int>>& Chords() {
    static const std::map<std::string, std::vector<int>> chords = {
        {"M", {0, 4, 7}},      {"m", {0, 3, 7}},    {"7", {0, 4, 7, 10}}, {"M7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}}, {"sus4", {0, 5, 7}}, {"sus2", {0, 2, 7}},  {"dim", {0, 3, 6}},
        {"aug", {0, 4, 8}},    {"5", {0, 7, 12}},   {"o", {0, 12}},       {"add9", {0, 4, 7, 14}},
        {"m9", {0, 3, 7, 14}},
    };
    return chords;
}

// "C4", "F#3", "Bb2", "A-1": MIDI note number.
bool ParseNoteName(const std::string& s, int& note) {
    // Semitones above C, indexed by letter from A. Octaves change at C, which is why A and B have
    // the largest values.
    static const int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (s.empty() || s[0] < 'A' || s[0] > 'G') return false;
    std::size_t k = 1;
    int n = base[s[0] - 'A'];
    // The accidental is applied before the octave and may cross its edge: "Cb4" is (4 + 1) * 12 -
    // 1 = 59, the same number as "B3".
    if (k < s.size() && s[k] == '#')
        ++n, ++k;
    else if (k < s.size() && s[k] == 'b')
        --n, ++k;
    int octave = 0;
    const auto [end, ec] = std::from_chars(s.data() + k, s.data() + s.size(), octave);
    // An octave number is required and must end the word, so "C" and "C4x" both fail.
    if (ec != std::errc() || end != s.data() + s.size() || k == s.size()) return false;
    note = (octave + 1) * 12 + n;
    // Accepts 12 (C0) to 120 (C9). `note` has been written even when the range test fails, so
    // callers must look at the result first.
    return note >= 12 && note <= 120;
}

// A comment runs from a "#" that starts a word to the end of the line ("G#4" is a note).
std::size_t CommentStart(const std::string& line) {
    for (std::size_t k = 0; k < line.size(); ++k)
        if (line[k] == '#' && (k == 0 || std::isspace(static_cast<unsigned char>(line[k - 1])))) return k;
    // Returning the length when there is no comment makes the caller's erase remove nothing.
    return line.size();
}

// Keeps rows * speed well inside int, which is what Pattern::Frames() computes in.
constexpr std::int64_t kMaxPatternFrames = 1000000;

// Good for one run, since Run moves the score out. At most one block is open: opening an
// instrument finishes the pattern, and opening a pattern clears inInstrument_. A play statement
// closes both kinds.
class Parser {
public:
    Score Run(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) {
            ++line_;
            raw.erase(CommentStart(raw));
            const std::vector<std::string> words = Split(raw);
            if (!words.empty()) Statement(words);
        }
        // The last pattern may have no statement after it to close it, so the end of the text does
        // it.
        FinishPattern();
        if (score_.frames <= 0) throw ScoreError(line_, "the score does not give its length (frames N)");
        if (score_.order.empty()) throw ScoreError(line_, "the score plays no pattern");
        // Summed in 64 bits because repeated plays of long patterns can exceed int. Compose sizes
        // its registers from score.frames but writes one frame for each frame played, so a longer
        // order would run past their end.
        std::int64_t total = 0;
        for (const Play& p : score_.order) total += score_.patterns[p.pattern].Frames();
        if (total != score_.frames)
            throw ScoreError(line_, "the patterns played last " + std::to_string(total) + " frames, the song " +
                                        std::to_string(score_.frames));
        return std::move(score_);
    }

private:
    // clock and frames leave the open block as it is, so they may stand anywhere, and a later one
    // replaces the earlier. Voice lines and use are tested for an open pattern; without one they
    // fall through to the instrument settings or the final error.
    void Statement(const std::vector<std::string>& w) {
        const std::string& key = w[0];
        if (key == "clock") {
            Expect(w, 2);
            score_.clock = ToInt(w[1], line_, 100000, 10000000, "clock");
        } else if (key == "frames") {
            Expect(w, 2);
            score_.frames = ToInt(w[1], line_, 1, 10000000, "frames");
        } else if (key == "instrument") {
            FinishPattern();
            Expect(w, 2);
            if (FindInstrument(w[1]) >= 0) throw ScoreError(line_, "instrument \"" + w[1] + "\" is defined twice");
            score_.instruments.push_back({});
            score_.instruments.back().name = w[1];
            inInstrument_ = true;
        } else if (key == "pattern") {
            FinishPattern();
            inInstrument_ = false;
            if (w.size() != 2 && w.size() != 4) throw ScoreError(line_, "use: pattern NAME [speed N]");
            // The previous pattern has been finished by now, so its name takes part in this
            // duplicate check.
            if (FindPattern(w[1]) >= 0) throw ScoreError(line_, "pattern \"" + w[1] + "\" is defined twice");
            Pattern p;
            p.name = w[1];
            if (w.size() == 4) {
                if (w[2] != "speed") throw ScoreError(line_, "use: pattern NAME [speed N]");
                p.speed = ToInt(w[3], line_, 1, 255, "speed");
            }
            pattern_ = p;
            // Length errors show up only when the pattern is closed, often many lines later; this
            // lets them point back to its heading.
            patternLine_ = line_;
        } else if (key == "play") {
            FinishPattern();
            inInstrument_ = false;
            PlayStatement(w);
        } else if (key == "use" && pattern_) {
            UseStatement(w);
        } else if (key.size() >= 2 && key.back() == ':' && pattern_) {
            VoiceLine(w);
        } else if (inInstrument_) {
            InstrumentLine(w);
        } else {
            throw ScoreError(line_, "unknown statement \"" + key + "\"");
        }
    }

    void Expect(const std::vector<std::string>& w, std::size_t n) {
        if (w.size() != n) throw ScoreError(line_, "\"" + w[0] + "\" takes " + std::to_string(n - 1) + " value(s)");
    }

    void InstrumentLine(const std::vector<std::string>& w) {
        // Settings apply to the newest instrument, and repeating a setting replaces its earlier
        // value.
        Instrument& ins = score_.instruments.back();
        const std::string& key = w[0];
        auto number = [&](int lo, int hi, const char* what) {
            // Captures by copy because lo, hi and what are gone once `number` has returned the
            // inner function.
            return [=, this](const std::string& v) { return ToInt(v, line_, lo, hi, what); };
        };
        if (key == "volume") {
            ins.volume = ParseTable(w, line_, [&](const std::string& v) {
                // "e" maps to 16, just outside the numeric range, so no written number can be
                // mistaken for it.
                return v == "e" ? kEnvelopeVolume : ToInt(v, line_, 0, 15, "volume");
            });
        } else if (key == "arp") {
            ins.arp = ParseTable(w, line_, number(-48, 48, "arp"));
        } else if (key == "bend") {
            ins.bend = ParseTable(w, line_, number(-4800, 4800, "bend"));
        } else if (key == "noise") {
            ins.noise = ParseTable(w, line_, number(0, 31, "noise period"));
        } else if (key == "mix") {
            ins.mix = ParseTable(w, line_, [&](const std::string& v) {
                if (v == "-") return 0;
                if (v == "t") return kMixTone;
                if (v == "n") return kMixNoise;
                if (v == "tn") return kMixTone | kMixNoise;
                throw ScoreError(line_, "mix \"" + v + "\" is not one of t, n, tn, -");
            });
        } else if (key == "envelope") {
            if (w.size() != 2 && w.size() != 4) throw ScoreError(line_, "use: envelope SHAPE [octave N]");
            ins.envelopeShape = ToInt(w[1], line_, 8, 14, "envelope shape");
            // The range check above still lets 9, 11 and 13 through; they are refused here.
            if (ins.envelopeShape != 8 && ins.envelopeShape != 10 && ins.envelopeShape != 12 && ins.envelopeShape != 14)
                throw ScoreError(line_, "envelope shape " + w[1] + " does not repeat: use 8, 10, 12 or 14");
            if (w.size() == 4) {
                if (w[2] != "octave") throw ScoreError(line_, "use: envelope SHAPE [octave N]");
                ins.envelopeOctave = ToInt(w[3], line_, -4, 4, "envelope octave");
            }
        } else if (key == "vibrato") {
            Expect(w, 4);
            ins.vibratoDelay = ToInt(w[1], line_, 0, 1000, "vibrato delay");
            ins.vibratoCents = ToInt(w[2], line_, 0, 1200, "vibrato depth");
            // Vibrato treats a period of 0 as off, and that remains the default; a written vibrato
            // therefore has a period of at least 2.
            ins.vibratoFrames = ToInt(w[3], line_, 2, 200, "vibrato period");
        } else if (key == "chordspeed") {
            Expect(w, 2);
            // Sound divides the frame by this value, hence the minimum of 1.
            ins.chordFrames = ToInt(w[1], line_, 1, 50, "chordspeed");
        } else if (key == "fixed") {
            Expect(w, 1);
            ins.transposes = false;
        } else {
            throw ScoreError(line_, "unknown instrument setting \"" + key + "\"");
        }
    }

    // Several lines for one channel extend the same voice. "A+:" loses its colon, then its plus,
    // and selects the overlay voice of channel A, which is separate from the plain one.
    void VoiceLine(const std::vector<std::string>& w) {
        std::string key = w[0].substr(0, w[0].size() - 1);
        bool overlay = false;
        if (key.size() == 2 && key[1] == '+') {
            overlay = true;
            key.pop_back();
        }
        if (key.size() != 1 || key[0] < 'A' || key[0] > 'C')
            throw ScoreError(line_, "\"" + w[0] + "\" is not a channel: use A:, B:, C: or A+:, B+:, C+:");
        const int channel = key[0] - 'A';
        Voice* voice = nullptr;
        for (Voice& v : pattern_->voices)
            if (v.channel == channel && v.overlay == overlay) voice = &v;
        if (!voice) {
            pattern_->voices.push_back({});
            voice = &pattern_->voices.back();
            voice->channel = channel;
            voice->overlay = overlay;
            voice->line = line_;
            // Slots 0..2 belong to plain voices and 3..5 to overlays, so B+ uses 1 + 3 = 4.
            // Resetting them with a new voice keeps an instrument or duration from carrying over
            // from an earlier pattern.
            currentInstrument_[channel + 3 * overlay] = -1;
            lastRows_[channel + 3 * overlay] = 1;
        }
        int& instrument = currentInstrument_[channel + 3 * overlay];
        int& rows = lastRows_[channel + 3 * overlay];

        if (w.size() >= 2 && w[1] == "echo") {
            if (w.size() != 5 || overlay || !voice->events.empty())
                throw ScoreError(line_, "use: " + key + ": echo SOURCE DELAY DROP, as the channel's only line");
            if (w[2].size() != 1 || w[2][0] < 'A' || w[2][0] > 'C' || w[2][0] - 'A' == channel)
                throw ScoreError(line_, "echo source \"" + w[2] + "\" is not another channel");
            voice->echo = true;
            voice->echoSource = w[2][0] - 'A';
            // The delay must be at least 1: Compose adds the current frame to the history after
            // the echoes have read it, so a delay of 0 would read an entry that does not exist
            // yet.
            voice->echoDelay = ToInt(w[3], line_, 1, 1000, "echo delay");
            voice->echoDrop = ToInt(w[4], line_, 0, 15, "echo volume drop");
            return;
        }
        if (voice->echo) throw ScoreError(line_, "channel " + key + " already echoes another channel");

        // Groups are written out before tokens are interpreted, so an @instrument or duration
        // inside a group takes effect again on each repetition.
        const std::vector<std::string> tokens = ExpandGroups(w);
        for (std::string tok : tokens) {
            if (tok == "|") continue;  // bar line, for the reader
            if (tok[0] == '@') {
                instrument = FindInstrument(tok.substr(1));
                if (instrument < 0) throw ScoreError(line_, "unknown instrument \"" + tok.substr(1) + "\"");
                continue;
            }
            // Suffixes come off from the right. "C4(m7):2*3" gives copies 3, then rows 2, and
            // leaves "C4(m7)". Taking the colon first would hand "2*3" to ToInt, which rejects it.
            int copies = 1;
            if (const auto star = tok.find('*'); star != std::string::npos) {
                copies = ToInt(tok.substr(star + 1), line_, 1, 256, "repeat count");
                tok.erase(star);
            }
            if (const auto colon = tok.find(':'); colon != std::string::npos) {
                // `rows` refers to the voice's slot, so the duration sticks: in "C4:2 E4 r" all
                // three last 2 rows, and so do later lines until another duration is given.
                rows = ToInt(tok.substr(colon + 1), line_, 1, 1000, "duration");
                tok.erase(colon);
            }
            Event e;
            e.rows = rows;
            e.line = line_;
            if (tok == "r") {
                e.kind = EventKind::Rest;
            } else if (tok == "~") {
                // Positions starts each pattern with nothing sounding, so a tie cannot reach back
                // into the previous pattern. After a rest, a tie prolongs the silence.
                if (voice->events.empty()) throw ScoreError(line_, "a tie needs a note before it in the pattern");
                e.kind = EventKind::Tie;
            } else {
                std::string name = tok, chord;
                if (const auto open = tok.find('('); open != std::string::npos) {
                    if (tok.back() != ')') throw ScoreError(line_, "chord in \"" + tok + "\" is not closed");
                    name = tok.substr(0, open);
                    // For "C4(m7)" the bracket is at 2 and the size is 6, so 6 - 2 - 2 = 2
                    // characters remain: "m7". Empty brackets leave a plain note.
                    chord = tok.substr(open + 1, tok.size() - open - 2);
                }
                e.kind = EventKind::Note;
                if (!ParseNoteName(name, e.note)) throw ScoreError(line_, "\"" + tok + "\" is not a note");
                if (!chord.empty()) {
                    const auto it = Chords().find(chord);
                    if (it == Chords().end()) throw ScoreError(line_, "unknown chord \"" + chord + "\"");
                    e.chord = it->second;
                }
                // Sound uses the instrument index unchecked, so a note must not be stored with -1.
                if (instrument < 0) throw ScoreError(line_, "note \"" + tok + "\" before any @instrument");
                e.instrument = instrument;
            }
            // Copies are separate events: "C4*3" strikes the note three times, while "C4:3" holds
            // it once for 3 rows.
            voice->events.insert(voice->events.end(), copies, e);
        }
    }

    // "[ tokens ]*n" stands for the tokens written n times (groups do not nest).
    std::vector<std::string> ExpandGroups(const std::vector<std::string>& w) {
        std::vector<std::string> out;
        std::vector<std::string> group;
        bool inGroup = false;
        for (std::size_t k = 1; k < w.size(); ++k) {
            const std::string& tok = w[k];
            if (tok == "[") {
                if (inGroup) throw ScoreError(line_, "groups do not nest");
                inGroup = true;
                group.clear();
            } else if (tok.rfind("]*", 0) == 0) {
                if (!inGroup) throw ScoreError(line_, "\"" + tok + "\" closes no group");
                const int times = ToInt(tok.substr(2), line_, 1, 256, "group repeat count");
                // "C4 [ D4 E4 ]*2 F4" becomes C4 D4 E4 D4 E4 F4. An empty group adds nothing.
                for (int t = 0; t < times; ++t) out.insert(out.end(), group.begin(), group.end());
                inGroup = false;
            } else if (tok.find('[') != std::string::npos || tok.find(']') != std::string::npos) {
                throw ScoreError(line_, "write groups as \"[ ... ]*N\" with spaces around the brackets");
            } else {
                (inGroup ? group : out).push_back(tok);
            }
        }
        if (inGroup) throw ScoreError(line_, "a group is not closed with \"]*N\"");
        return out;
    }

    // use PATTERN CHANNEL...: copies voices (A, B, C, A+, B+, C+) of an earlier pattern.
    void UseStatement(const std::vector<std::string>& w) {
        if (w.size() < 3) throw ScoreError(line_, "use: use PATTERN CHANNEL...");
        // The open pattern is not in score_.patterns yet, so a pattern cannot copy from itself.
        const int from = FindPattern(w[1]);
        if (from < 0) throw ScoreError(line_, "unknown pattern \"" + w[1] + "\"");
        for (std::size_t k = 2; k < w.size(); ++k) {
            const std::string& key = w[k];
            const bool overlay = key.size() == 2 && key[1] == '+';
            if ((key.size() != 1 && !overlay) || key[0] < 'A' || key[0] > 'C')
                throw ScoreError(line_, "\"" + key + "\" is not a channel: use A, B, C, A+, B+ or C+");
            const int channel = key[0] - 'A';
            const Voice* source = nullptr;
            for (const Voice& v : score_.patterns[from].voices)
                if (v.channel == channel && v.overlay == overlay) source = &v;
            if (!source) throw ScoreError(line_, "pattern \"" + w[1] + "\" has no channel " + key);
            for (const Voice& v : pattern_->voices)
                if (v.channel == channel && v.overlay == overlay)
                    throw ScoreError(line_, "channel " + key + " is already written in this pattern");
            Voice copy = *source;
            // A length mismatch in the copied voice is then reported at the use line. Events are
            // stored in rows, so the copy plays at the speed of the new pattern.
            copy.line = line_;
            pattern_->voices.push_back(copy);
            // Later lines for this channel continue after the copied notes.
            currentInstrument_[channel + 3 * overlay] = -1;
            // With the instrument reset as well, a continuing line must name an @instrument before
            // its first note.
            lastRows_[channel + 3 * overlay] = 1;
        }
    }

    // Does nothing when no pattern is open, so callers need not check.
    void FinishPattern() {
        if (!pattern_) return;
        Pattern& p = *pattern_;
        auto rowsOf = [](const Voice& v) {
            std::int64_t rows = 0;
            for (const Event& e : v.events) rows += e.rows;
            return rows;
        };
        std::int64_t longest = 0;
        for (const Voice& v : p.voices) longest = std::max(longest, rowsOf(v));
        // Echo voices have no events and count as 0 rows, so a pattern made only of echoes ends
        // here too.
        if (longest == 0) throw ScoreError(patternLine_, "pattern \"" + p.name + "\" has no notes");
        // Tested in 64 bits before the row count is narrowed to int.
        if (longest * p.speed > kMaxPatternFrames)
            throw ScoreError(patternLine_, "pattern \"" + p.name + "\" is longer than " +
                                               std::to_string(kMaxPatternFrames) + " frames");
        p.rows = static_cast<int>(longest);
        for (const Voice& v : p.voices) {
            if (v.echo) continue;
            const std::int64_t rows = rowsOf(v);
            // Positions would silently pad a short voice with rests, so unequal lengths are
            // refused here.
            if (rows != p.rows)
                throw ScoreError(v.line, "in pattern \"" + p.name + "\" channel " + char('A' + v.channel) +
                                             (v.overlay ? "+" : "") + " lasts " + std::to_string(rows) +
                                             " rows, the longest " + std::to_string(p.rows));
        }
        score_.patterns.push_back(std::move(p));
        // `p` refers into pattern_ and must not be used after this.
        pattern_.reset();
    }

    void PlayStatement(const std::vector<std::string>& w) {
        if (w.size() < 2) throw ScoreError(line_, "use: play PATTERN [transpose N] [times N]");
        Play play;
        play.pattern = FindPattern(w[1]);
        play.line = line_;
        if (play.pattern < 0) throw ScoreError(line_, "unknown pattern \"" + w[1] + "\"");
        int times = 1;
        // Settings come as name and value pairs in either order; if one is repeated, the last
        // wins.
        for (std::size_t k = 2; k < w.size(); k += 2) {
            if (k + 1 >= w.size()) throw ScoreError(line_, "\"" + w[k] + "\" needs a value");
            if (w[k] == "transpose")
                play.transpose = ToInt(w[k + 1], line_, -24, 24, "transpose");
            else if (w[k] == "times")
                times = ToInt(w[k + 1], line_, 1, 100, "times");
            else
                throw ScoreError(line_, "unknown play setting \"" + w[k] + "\"");
        }
        // Each repetition is its own entry, so "times 4" yields four sections in the composed
        // result.
        score_.order.insert(score_.order.end(), times, play);
    }

    // Returns the index, or -1 when the name is unknown. Indexes stay valid as the score grows
    // because instruments and patterns are only appended.
    int FindInstrument(const std::string& name) const {
        for (std::size_t k = 0; k < score_.instruments.size(); ++k)
            if (score_.instruments[k].name == name) return static_cast<int>(k);
        return -1;
    }
    int FindPattern(const std::string& name) const {
        for (std::size_t k = 0; k < score_.patterns.size(); ++k)
            if (score_.patterns[k].name == name) return static_cast<int>(k);
        return -1;
    }

    Score score_;
    // Counts from 1, since it is raised before the line is handled.
    int line_ = 0;
    bool inInstrument_ = false;
    std::optional<Pattern> pattern_;
    int patternLine_ = 0;
    int currentInstrument_[6] = {};
    int lastRows_[6] = {};
};

}  // namespace

// A fresh Parser for each call, so nothing carries over between scores.
Score ParseScore(const std::string& text) { return Parser().Run(text); }

}  // namespace composer
