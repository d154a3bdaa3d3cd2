#pragma once
// What a terminal shows after the bytes a program wrote to it, as a real terminal emulator
// (libvterm) lays them out: one string per row, trailing blanks dropped. libvterm does not
// re-wrap its lines when it is resized: a narrower terminal cuts them, as xterm does.

#include <vterm.h>

#include <string>
#include <vector>

#include "ymplay/Text.h"

namespace ymtest {

class TerminalEmulator {
public:
    TerminalEmulator(int rows, int columns) : Term(vterm_new(rows, columns)) {
        vterm_set_utf8(Term, 1);
        Screen = vterm_obtain_screen(Term);
        Callbacks.sb_pushline = &TerminalEmulator::PushLine;
        Callbacks.sb_popline = &TerminalEmulator::PopLine;
        vterm_screen_set_callbacks(Screen, &Callbacks, this);
        vterm_screen_reset(Screen, 1);
    }
    ~TerminalEmulator() { vterm_free(Term); }
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    void Write(const std::string& bytes) { vterm_input_write(Term, bytes.data(), bytes.size()); }
    // As a window resized: rows that no longer fit go into the history, and come back from it
    // when there is room again.
    void Resize(int rows, int columns) { vterm_set_size(Term, rows, columns); }

    // The rows on the screen.
    std::vector<std::string> Rows() const {
        int rows = 0, columns = 0;
        vterm_get_size(Term, &rows, &columns);
        std::vector<std::string> shown;
        for (int row = 0; row < rows; ++row) {
            std::vector<VTermScreenCell> cells(static_cast<std::size_t>(columns));
            for (int column = 0; column < columns; ++column)
                vterm_screen_get_cell(Screen, VTermPos{row, column}, &cells[static_cast<std::size_t>(column)]);
            shown.push_back(Text(cells.data(), columns));
        }
        return shown;
    }
    // The rows scrolled off the top, oldest first, then those on the screen.
    std::vector<std::string> HistoryAndRows() const {
        std::vector<std::string> all;
        for (const std::vector<VTermScreenCell>& line : History)
            all.push_back(Text(line.data(), static_cast<int>(line.size())));
        const std::vector<std::string> rows = Rows();
        all.insert(all.end(), rows.begin(), rows.end());
        return all;
    }

private:
    VTerm* Term;
    VTermScreen* Screen;
    VTermScreenCallbacks Callbacks{};
    std::vector<std::vector<VTermScreenCell>> History;

    static std::string Text(const VTermScreenCell* cells, int columns) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            const VTermScreenCell& cell = cells[column];
            line += cell.chars[0] ? ymplay::Utf8Of(static_cast<char32_t>(cell.chars[0])) : std::string(" ");
            if (cell.width > 1) ++column;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        return line;
    }
    static int PushLine(int columns, const VTermScreenCell* cells, void* self) {
        static_cast<TerminalEmulator*>(self)->History.emplace_back(cells, cells + columns);
        return 1;
    }
    static int PopLine(int columns, VTermScreenCell* cells, void* self) {
        auto& history = static_cast<TerminalEmulator*>(self)->History;
        if (history.empty()) return 0;
        const std::vector<VTermScreenCell>& line = history.back();
        for (int column = 0; column < columns; ++column) {
            cells[column] = {};
            cells[column].width = 1;
            if (static_cast<std::size_t>(column) < line.size()) cells[column] = line[static_cast<std::size_t>(column)];
        }
        history.pop_back();
        return 1;
    }
};

inline std::vector<std::string> ScreenRows(const std::string& bytes, int rows, int columns) {
    TerminalEmulator terminal(rows, columns);
    terminal.Write(bytes);
    return terminal.Rows();
}

}  // namespace ymtest
