#pragma once
// Turns the 8-bit texts stored in YM files into text that is safe to print.

#include <string>

namespace ymplay {

// Bytes 0x20..0x7E are kept. Bytes 0x80..0xFF are read as Windows-1252: the song texts were
// typed on the PCs that converted the songs, and 1252 agrees with Latin-1 on every letter while
// giving the quotes and dashes in 0x80..0x9F. Tabs and line breaks become spaces; other control
// bytes and the five unassigned 1252 codes become U+FFFD, so a file can never send escape
// sequences to the terminal. With utf8 false (a terminal that is not UTF-8) every character
// outside ASCII is printed as '?'.
std::string ReadableText(const std::string& bytes, bool utf8 = true);

// A file name (or any outside byte string) as it may be printed: valid UTF-8 is kept as it is,
// so "No\u00EBl.ym" shows as written. Everything that could drive the terminal or that is not
// text is escaped: C0 controls and DEL as \xNN, C1 controls (U+0080..U+009F) and the bidirectional
// controls (U+061C, U+200E/F, U+202A..U+202E, U+2066..U+2069) as \uNNNN, every
// byte of an invalid sequence as \xNN, and a backslash as \\, so the form reads back
// unambiguously. With utf8 false every character outside ASCII is printed as '?'.
std::string DisplayName(const std::string& bytes, bool utf8 = true);

// A JSON document (valid UTF-8) with DEL, the C1 controls, the bidirectional controls (as
// DisplayName escapes them) and the line and paragraph separators U+2028/U+2029 written as \u
// escapes. Outside its strings a document is ASCII, so every such character is inside one.
std::string EscapeJsonControls(const std::string& document);

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

// The UTF-8 bytes of a character of the Basic Multilingual Plane.
std::string Utf8Of(char32_t c);

// A length of time as minutes, seconds and hundredths: "3:07.25".
std::string FormatDuration(double seconds);

// Whether the user's locale prints UTF-8 (sets the C locale's character type from the
// environment on first use).
bool LocaleIsUtf8();

// A name as ymplay prints it: its display form for the user's locale.
std::string Shown(const std::string& name);

// UTF-8 text cut to at most count characters (not bytes).
std::string CutToCharacters(const std::string& utf8, std::size_t count);

// The number of characters (not bytes) of UTF-8 text.
std::size_t CountCharacters(const std::string& utf8);

// A path in display form shortened to at most count characters, the folders giving way first:
// the leading folders become an ellipsis ("…/deep/song.ym"); only a file name that does not fit
// alone is cut itself, at its end. With utf8 false the ellipsis is "...".
std::string FitPath(const std::string& path, std::size_t count, bool utf8 = true);

}  // namespace ymplay
