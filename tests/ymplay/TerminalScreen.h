#pragma once
// What a terminal shows after the bytes a program wrote to it, as a real terminal emulator
// (libvterm) lays them out: one string per row, trailing blanks dropped.

#include <vterm.h>

#include <string>
#include <vector>

#include "ymplay/Text.h"

namespace ymtest {

inline std::vector<std::string> ScreenRows(const std::string& bytes, int rows, int columns) {
    VTerm* term = vterm_new(rows, columns);
    vterm_set_utf8(term, 1);
    VTermScreen* screen = vterm_obtain_screen(term);
    vterm_screen_reset(screen, 1);
    vterm_input_write(term, bytes.data(), bytes.size());
    std::vector<std::string> shown;
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
            line += cell.chars[0] ? ymplay::Utf8Of(static_cast<char32_t>(cell.chars[0])) : std::string(" ");
            if (cell.width > 1) ++column;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        shown.push_back(line);
    }
    vterm_free(term);
    return shown;
}

}  // namespace ymtest
