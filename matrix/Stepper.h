#pragma once
// The stepper: turns the circuit's structural matrix into its matrix of principal cuts, one
// visible action per step. It knows nothing of windows: each step takes the input grid's texts
// and returns what the main window is to show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Unit1 {

// Both grids have 6 rows by 8 columns, numbered from 1. Their cells are edit boxes named "Edit"
// and a number: 8(r-1)+c in the input grid, 48 more in the result grid.
constexpr int GridRows = 6;
constexpr int GridColumns = 8;
constexpr int InputCell(int row, int column) { return GridColumns * (row - 1) + column; }
constexpr int ResultCell(int row, int column) { return GridRows * GridColumns + InputCell(row, column); }

// The most steps a run makes before it completes, stops, or comes back to a state it was in.
// The pivot only moves on, and while it stands at k the steps are: at most one column exchange,
// at most four row exchanges before an entry 1 or -1 reaches the pivot (the exchanges rotate the
// rows with a nonzero entry in column k, at most five; with no such entry among them the rows
// rotate for ever), at most one negation, then subtractions that lower the column's other four
// entries by one each (an entry is at most 128 away from 0), and the step that moves the pivot
// on. Steps 1 and 2 come first.
constexpr int StepsPerPivot = 1 + 4 + 1 + 4 * 128 + 1;
constexpr int MaxRunSteps = 2 + 5 * StepsPerPivot;

// A grid's texts in UTF-8, [row - 1][column - 1].
using GridTexts = std::array<std::array<std::string, GridColumns>, GridRows>;

// The stepper's state, alive for the whole run. Matrix indices start at 1.
// Rows 1..5 are nodes 1..5 as loaded, column j holds the branch BranchOrder[j].
extern std::int8_t WorkMatrix[6][9];
// The diagonal position being worked on; reaches 6 only at completion.
extern std::uint8_t Pivot;
// The number of the last step made, 0 before the first step. Wide enough that a run which never
// completes keeps counting instead of wrapping back into steps 1 and 2.
extern std::uint32_t StepNo;
// The branch standing in each column of WorkMatrix; columns change places only when a pivot
// column has no nonzero entry at or below the pivot.
extern std::uint8_t BranchOrder[9];

enum class Completion {
    Running,
    Complete,       // columns 1..5 hold the identity: the matrix of principal cuts is reached
    DependentRows,  // no column can serve as the pivot column: the run cannot go on
    Repeats,        // the run came back to a state it was in: it would go round for ever
};

// What one step leaves on the screen.
struct StepResult {
    std::uint32_t Step = 0;  // the step's number
    GridTexts Cells;         // the result grid's texts
    bool FirstRowStruckOut = false;
    bool SixthRowHidden = false;
    std::optional<std::string> Comment;  // none: the comment stays as it was
    bool ColumnsExchanged = false;       // the branch numbers now belong over the result grid
    Completion Done = Completion::Running;
    // The conversion message of an input cell that is not an integer. The step stopped there,
    // with everything before that cell done.
    std::string Error;
};

// Back to the start: no step made, pivot 1, the branches in their own columns, the result grid
// empty. The working matrix keeps its values until a step loads it again.
void ResetStepper();

// Makes the next step. The input grid is read in step 1 only.
StepResult MakeStep(const GridTexts& input);

// True when columns 1 to 5 of WorkMatrix form the identity matrix.
bool IsIdentityBlock();

// Text to integer as the input cells are read: leading blanks, an optional sign, then decimal
// digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X", up to the end of the text,
// within the signed 32-bit range. Throws std::runtime_error "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

}  // namespace Unit1
