#include "matrix/Stepper.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Unit1 {

std::int8_t WorkMatrix[6][9] = {};
std::uint8_t Pivot = 1;
std::uint32_t StepNo = 0;
std::uint8_t BranchOrder[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};

namespace {

// What the result grid shows. Step 2 reads the texts that step 1 copied here, so that changes to
// the input grid after step 1 take effect only after a reset.
GridTexts ResultGrid;

// What the steps after step 2 depend on: the working matrix, the column order and the pivot.
struct RunState {
    std::int8_t Matrix[6][9];
    std::uint8_t Pivot;
    std::uint8_t Order[9];
    bool operator==(const RunState&) const = default;
};

RunState CurrentState() {
    RunState state;
    std::memcpy(state.Matrix, WorkMatrix, sizeof state.Matrix);
    state.Pivot = Pivot;
    std::memcpy(state.Order, BranchOrder, sizeof state.Order);
    return state;
}

// The states a run can still come back to. Only row exchanges (and a step that changes nothing)
// can lead back: every other action moves on for good (a subtraction brings the pivot column's
// other entries nearer to 0, a negation makes the pivot entry 1, which no later step of that
// pivot changes, a column exchange brings a nonzero entry under a pivot that had none, and the
// pivot only moves on). So the states since the last such action are all that need keeping: the
// one it left and the few that row exchanges rotate through, six at most.
std::vector<RunState> StatesSinceProgress;

// Remembers the state a step left; true when the run had been in it before.
bool ComesBack(bool progress) {
    const RunState now = CurrentState();
    if (progress) StatesSinceProgress.clear();
    if (std::find(StatesSinceProgress.begin(), StatesSinceProgress.end(), now) != StatesSinceProgress.end())
        return true;
    StatesSinceProgress.push_back(now);
    return false;
}

// Entries are bytes: arithmetic on them wraps into -128..127.
std::int8_t Wrap(int value) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF)); }

void CrossOutNodeRow(const GridTexts& input, StepResult& result) {
    ResultGrid = input;
    result.FirstRowStruckOut = true;
    result.Comment = "Вычёркиваем строку, относящуюся к 0 узлу.";
}

void LoadWorkMatrix(StepResult& result) {
    for (int r = 1; r < GridRows; ++r) ResultGrid[r - 1] = ResultGrid[r];
    result.SixthRowHidden = true;
    try {
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 8; ++j) WorkMatrix[i][j] = Wrap(StrToInt(ResultGrid[i - 1][j - 1]));
    } catch (const std::runtime_error& error) {
        result.Error = error.what();
        ComesBack(true);  // the steps go on from the matrix as far as it was loaded
        return;
    }
    ComesBack(true);
    result.Comment = "Начинаем обработку полученной матрицы.";
}

void ShowWorkMatrix() {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) ResultGrid[i - 1][j - 1] = std::to_string(WorkMatrix[i][j]);
}

// Column k has nothing nonzero at or below the pivot: exchange it with the first later column
// that has. Returns that column, or 0 when none qualifies (the rows are dependent).
int ExchangePivotColumn() {
    const int k = Pivot;
    for (int j = k + 1; j <= 8; ++j) {
        for (int i = k; i <= 5; ++i) {
            if (WorkMatrix[i][j] == 0) continue;
            for (int r = 1; r <= 5; ++r) std::swap(WorkMatrix[r][k], WorkMatrix[r][j]);
            std::swap(BranchOrder[k], BranchOrder[j]);
            return j;
        }
    }
    return 0;
}

void TransformStep(StepResult& result) {
    result.SixthRowHidden = true;
    const int k = Pivot;
    if (k < 1 || k > 5) return;  // Pivot passes 5 only when the run has completed
    const int d = WorkMatrix[k][k];
    int exchangedColumn = 0;
    bool dependent = false;
    bool progress = true;  // false for row exchanges and for a step that changes nothing

    if (d == 1) {
        int found = 0;
        for (int i = 1; i <= 5 && !found; ++i)
            if (i != k && WorkMatrix[i][k] != 0) found = i;
        if (found) {
            const int entry = WorkMatrix[found][k];
            const int q = entry / (entry < 0 ? -entry : entry);
            for (int j = 1; j <= 8; ++j) WorkMatrix[found][j] = Wrap(WorkMatrix[found][j] - q * WorkMatrix[k][j]);
        } else {
            Pivot = static_cast<std::uint8_t>(k + 1);
        }
    } else if (d == -1) {
        for (int j = 1; j <= 8; ++j) WorkMatrix[k][j] = Wrap(-WorkMatrix[k][j]);
    } else {
        bool exchanged = false;
        for (int i = k + 1; i <= 5; ++i) {
            if (WorkMatrix[i][k] != 0) {
                std::swap(WorkMatrix[k], WorkMatrix[i]);
                exchanged = true;
            }
        }
        if (!exchanged && d == 0) {
            exchangedColumn = ExchangePivotColumn();
            dependent = exchangedColumn == 0;
        }
        progress = exchangedColumn != 0;
    }

    ShowWorkMatrix();
    const bool repeats = ComesBack(progress);
    const std::string kText = std::to_string(k);
    result.ColumnsExchanged = exchangedColumn != 0;
    if (IsIdentityBlock()) {
        result.Comment = "Матрица успешно преобразована!!!";
        result.Done = Completion::Complete;
    } else if (dependent) {
        result.Comment = "Ни в одном из оставшихся столбцов нет ненулевого элемента в строке " + kText +
                         " и ниже: строки зависимы (схема несвязна или матрица не структурная). Расчёт окончен.";
        result.Done = Completion::DependentRows;
    } else if (repeats) {
        // Only row exchanges come back, and they would have brought an entry 1 or -1 to the pivot.
        result.Comment = "Дальше шаги повторялись бы бесконечно: в столбце " + kText + " ни в строке " + kText +
                         ", ни ниже нет элемента 1 или -1, и элемент [" + kText + "," + kText +
                         "] не может стать равным 1 (матрица не структурная). Расчёт окончен.";
        result.Done = Completion::Repeats;
    } else if (exchangedColumn) {
        result.Comment = "Под элементом [" + kText + "," + kText + "] одни нули: переставляем столбцы " + kText +
                         " и " + std::to_string(exchangedColumn) + ". Номера ветвей - над столбцами.";
    } else {
        const std::string p = std::to_string(Pivot);
        result.Comment = "Анализируем состояние элемента [" + p + "," + p + "] и делаем соответствующие операции.";
    }
}

}  // namespace

void ResetStepper() {
    Pivot = 1;
    StepNo = 0;
    for (int j = 1; j <= 8; ++j) BranchOrder[j] = static_cast<std::uint8_t>(j);
    ResultGrid = {};
    StatesSinceProgress.clear();
}

StepResult MakeStep(const GridTexts& input) {
    if (StepNo < UINT32_MAX) ++StepNo;
    StepResult result;
    result.Step = StepNo;
    if (StepNo == 1)
        CrossOutNodeRow(input, result);
    else if (StepNo == 2)
        LoadWorkMatrix(result);
    else
        TransformStep(result);
    result.Cells = ResultGrid;
    return result;
}

bool IsIdentityBlock() {
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            if (WorkMatrix[i][j] != (i == j ? 1 : 0)) return false;
    return true;
}

std::int32_t StrToInt(std::string_view text) {
    const auto fail = [text] { throw std::runtime_error("'" + std::string(text) + "' is not a valid integer value"); };
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n) fail();
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) fail();
        value = value * base + digit;
        if (value > 2147483648LL) fail();  // keeps the sum small; the range is checked below
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) fail();
    return static_cast<std::int32_t>(value);
}

}  // namespace Unit1
