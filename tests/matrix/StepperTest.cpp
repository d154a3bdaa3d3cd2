/*
 * Drives the main window through whole runs and checks, after single steps or at the end, the step
 * number, comment, result grid, pivot and the state of the controls. A run begins with step 1,
 * which copies the input grid into the result grid; step 2 drops the row of node 0, and the later
 * steps reduce the remaining five rows until the matrix is complete or the run is ended with a
 * reason. Tests go by clicks on the step button or, in automatic mode, by calling the timer's
 * handler, and Reset must come before a new input is taken. Expected matrices are written out by
 * hand or computed with PrincipalCuts.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QPalette>

#include <functional>

#include "MainWindowHarness.h"
#include "PrincipalCuts.h"

namespace {

// Comments are compared as whole strings, so these texts have to match the program's letter for
// letter.
const QString CrossOutComment = QStringLiteral("Вычёркиваем строку, относящуюся к 0 узлу.");
const QString LoadComment = QStringLiteral("Начинаем обработку полученной матрицы.");
const QString DoneComment = QStringLiteral("Матрица успешно преобразована!!!");

// One arg call fills both places, since it replaces each occurrence of %1: k = 3 gives "[3,3]".
QString AnalysisComment(int k) {
    return QStringLiteral("Анализируем состояние элемента [%1,%1] и делаем соответствующие операции.").arg(k);
}

// Leaves out row 0, which belongs to node 0, so row r of the result is node r + 1. This is what
// the result grid holds from step 2 on.
Matrix5x8 NodeRows(const Matrix6x8& m) {
    Matrix5x8 rows{};
    for (int r = 0; r < 5; ++r) rows[r] = m[r + 1];
    return rows;
}

// The steps of the worked example for the default matrix: what each does to the rows
// (0-based) and the pivot it leaves.
enum class Action { None, Swap, Add, Subtract, Negate };
// For Add and Subtract, row is the one changed and other the one added or taken away; Swap
// exchanges the two. None ignores both and Negate ignores other, which are then 0. The pivot is
// 1-based, unlike the rows.
struct WorkedStep {
    int step;
    Action action;
    int row, other;
    int pivot;
};

TEST_F(MainWindowTest, DefaultMatrixCompletesAtStepThirteenAsWorkedOut) {
    StepButton()->click();
    EXPECT_EQ(StepNumber(), "1");
    // Step 1 copies the grid unchanged: input cell n appears in result cell n + 48.
    for (int n = 1; n <= 48; ++n) EXPECT_EQ(Cell(n + 48)->text(), Cell(n)->text()) << n;
    for (int n = 49; n <= 96; ++n) {
        // Cells 49 to 56 are the first result row, node 0, and the only ones that may be struck
        // out and red.
        const bool struck = n <= 56;
        EXPECT_EQ(Cell(n)->font().strikeOut(), struck) << n;
        EXPECT_FALSE(Cell(n)->font().bold()) << n;
        EXPECT_FALSE(Cell(n)->font().italic()) << n;
        EXPECT_EQ(Cell(n)->palette().color(QPalette::Text), struck ? QColor(Qt::red) : QColor(Qt::black)) << n;
    }
    EXPECT_EQ(Comment(), CrossOutComment);

    StepButton()->click();
    EXPECT_EQ(StepNumber(), "2");
    // Kept up to date by the loop below, one action per step, so an error in a single step shows
    // at that step and not just in the final matrix.
    Matrix5x8 expected = NodeRows(DefaultInput);
    EXPECT_EQ(Result(), expected);
    for (int n = 49; n <= 56; ++n) {
        EXPECT_FALSE(Cell(n)->font().strikeOut()) << n;
        EXPECT_EQ(Cell(n)->palette().color(QPalette::Text), QColor(Qt::black)) << n;
    }
    // Five rows remain, so the sixth row of the grid is hidden. The strike-out and the red must
    // also be gone from the first row, which now shows node 1.
    for (int n = 89; n <= 96; ++n) EXPECT_TRUE(Cell(n)->isHidden()) << n;
    EXPECT_EQ(Comment(), LoadComment);
    EXPECT_EQ(Unit1::Pivot, 1);

    const WorkedStep steps[] = {
        {3, Action::None, 0, 0, 2},     {4, Action::Swap, 1, 2, 2},    {5, Action::Add, 0, 1, 2},
        {6, Action::None, 0, 0, 3},     {7, Action::Negate, 2, 0, 3},  {8, Action::Subtract, 0, 2, 3},
        {9, Action::Subtract, 1, 2, 3}, {10, Action::None, 0, 0, 4},   {11, Action::Swap, 3, 4, 4},
        {12, Action::None, 0, 0, 5},    {13, Action::Negate, 4, 0, 5},
    };
    for (const WorkedStep& s : steps) {
        auto& row = expected[s.row];
        // A copy, while row is a reference: the operand stays fixed while row is being changed.
        const auto other = expected[s.other];
        switch (s.action) {
        case Action::None:
            break;
        case Action::Swap:
            std::swap(expected[s.row], expected[s.other]);
            break;
        case Action::Add:
            for (int j = 0; j < 8; ++j) row[j] += other[j];
            break;
        case Action::Subtract:
            for (int j = 0; j < 8; ++j) row[j] -= other[j];
            break;
        case Action::Negate:
            for (int j = 0; j < 8; ++j) row[j] = -row[j];
            break;
        }
        ASSERT_TRUE(StepButton()->isEnabled()) << "step " << s.step;
        StepButton()->click();
        EXPECT_EQ(StepNumber(), QString::number(s.step));
        EXPECT_EQ(Result(), expected) << "step " << s.step;
        EXPECT_EQ(Unit1::Pivot, s.pivot) << "step " << s.step;
        // The comment names the pivot as it stands after the step. At step 3, for example, the
        // pivot moves from 1 to 2 and the comment already speaks of [2,2].
        EXPECT_EQ(Comment(), s.step == 13 ? DoneComment : AnalysisComment(s.pivot)) << "step " << s.step;
    }
    EXPECT_EQ(Result(), DefaultResult);
    // Cross-check by another route: PrincipalCuts must get from the node rows in one call to the
    // matrix the thirteen steps arrived at.
    EXPECT_EQ(PrincipalCuts::Compute(NodeRows(DefaultInput)), DefaultResult);
    EXPECT_FALSE(StepButton()->isEnabled());
    EXPECT_FALSE(Selector()->isEnabled());
    EXPECT_EQ(StepButton()->text(), "&Шаг");
    // No branch numbers: no columns changed places.
    for (int c = 1; c <= 8; ++c) EXPECT_TRUE(Get<QLabel>(QString("BranchNumber%1").arg(c).toLatin1())->isHidden());
}

// A run short enough to follow by hand: the full input with node 0, the number of the step at
// which it completes, and the five rows expected then.
struct SmallRun {
    const char* name;
    Matrix6x8 input;
    int steps;  // the step that completes
    Matrix5x8 result;
};

TEST_F(MainWindowTest, ShortRunsEndWhereTheRulesSay) {
    // Completion comes with the step that brings the matrix into its final form. In "entry of
    // two", step 3 turns the 2 into 1 and step 4 turns the 1 into 0, and the run is over without a
    // further step for each remaining pivot. Row 0 of the first case is all 9 to show that node 0
    // has no effect.
    const SmallRun runs[] = {
        // Already in the completed form: step 3 advances the pivot and completes.
        {"completed form",
         {{{9, 9, 9, 9, 9, 9, 9, 9},
           {1, 0, 0, 0, 0, 1, 0, 1},
           {0, 1, 0, 0, 0, -1, 1, 0},
           {0, 0, 1, 0, 0, 0, -1, 0},
           {0, 0, 0, 1, 0, 0, 0, -1},
           {0, 0, 0, 0, 1, 1, 0, 0}}},
         3,
         {{{1, 0, 0, 0, 0, 1, 0, 1},
           {0, 1, 0, 0, 0, -1, 1, 0},
           {0, 0, 1, 0, 0, 0, -1, 0},
           {0, 0, 0, 1, 0, 0, 0, -1},
           {0, 0, 0, 0, 1, 1, 0, 0}}}},
        // An entry 2 under the pivot is removed by two subtractions of the pivot row.
        {"entry of two",
         {{{0, 0, 0, 0, 0, 0, 0, 0},
           {1, 0, 0, 0, 0, 1, 0, 0},
           {2, 1, 0, 0, 0, 0, 1, 0},
           {0, 0, 1, 0, 0, 0, 0, 1},
           {0, 0, 0, 1, 0, 1, 1, 0},
           {0, 0, 0, 0, 1, 0, 0, 1}}},
         4,
         {{{1, 0, 0, 0, 0, 1, 0, 0},
           {0, 1, 0, 0, 0, -2, 1, 0},
           {0, 0, 1, 0, 0, 0, 0, 1},
           {0, 0, 0, 1, 0, 1, 1, 0},
           {0, 0, 0, 0, 1, 0, 0, 1}}}},
        // A pivot entry of -2 with a nonzero entry below it: the rows are exchanged (then two
        // subtractions); a stepper that negated the row instead would complete only at step 8.
        {"pivot of minus two",
         {{{0, 0, 0, 0, 0, 0, 0, 0},
           {-2, 1, 0, 0, 0, 0, 0, 0},
           {1, 0, 0, 0, 0, 1, 0, 0},
           {0, 0, 1, 0, 0, 0, 1, 0},
           {0, 0, 0, 1, 0, 0, 0, 1},
           {0, 0, 0, 0, 1, 1, 1, 0}}},
         5,
         {{{1, 0, 0, 0, 0, 1, 0, 0},
           {0, 1, 0, 0, 0, 2, 0, 0},
           {0, 0, 1, 0, 0, 0, 1, 0},
           {0, 0, 0, 1, 0, 0, 0, 1},
           {0, 0, 0, 0, 1, 1, 1, 0}}}},
    };
    for (const SmallRun& run : runs) {
        // The previous case leaves the run finished and the step button disabled; without the
        // reset the new input would not be read.
        ResetButton()->click();
        SetInput(run.input);
        StepUntilDone(100);
        EXPECT_EQ(StepNumber(), QString::number(run.steps)) << run.name;
        EXPECT_EQ(Result(), run.result) << run.name;
        EXPECT_EQ(Comment(), DoneComment) << run.name;
    }
}

TEST_F(MainWindowTest, EntriesAreBytesThatWrap) {
    SetInput({{{0, 0, 0, 0, 0, 0, 0, 0},
               {1, 0, 0, 0, 0, 1, 0, 0},
               {-1, 1, 0, 0, 0, 127, 0, 0},
               {0, 0, -1, 0, 0, 0, 0, 0},
               {0, 0, 0, 1, 0, 0, 0, 0},
               {0, 0, 0, 0, 1, 0, 0, 0}}});
    // Cell 8 * 3 + 6 is node 3, branch 6. These three are typed as text because they lie outside a
    // signed byte or use the dollar notation for hexadecimal; 300 - 256 is 44 and -129 + 256 is
    // 127.
    Cell(8 * 3 + 6)->setText("$80");    // 128 keeps its low byte: -128
    Cell(8 * 4 + 7)->setText("300");    // 44
    Cell(8 * 5 + 8)->setText(" -129");  // 127
    StepUntilDone(100);
    EXPECT_EQ(Comment(), DoneComment);
    // Step 3 adds the first row to the second, steps 4 and 5 move the pivot on, and step 6 negates
    // the third row, which completes the matrix.
    EXPECT_EQ(StepNumber(), "6");
    EXPECT_EQ(Cell(48 + 8 + 6)->text(), "-128");   // 127 + 1 wraps
    EXPECT_EQ(Cell(48 + 16 + 6)->text(), "-128");  // the negation of -128 is -128
    EXPECT_EQ(Cell(48 + 24 + 7)->text(), "44");
    EXPECT_EQ(Cell(48 + 32 + 8)->text(), "127");
}

TEST_F(MainWindowTest, RowExchangesRotateTheQualifyingRowsInOneStep) {
    const Matrix6x8 input = {{{0, 0, 0, 0, 0, 0, 0, 0},
                              {0, 1, 0, 0, 0, 1, 0, 0},
                              {1, 0, 0, 0, 0, 0, 1, 0},
                              {0, 0, 1, 0, 0, 0, 0, 1},
                              {-1, 0, 0, 1, 0, 1, 1, 0},
                              {0, 0, 0, 0, 1, 0, 0, 0}}};
    SetInput(input);
    // Three clicks: crossing out, loading, and the first step that works on the rows.
    for (int i = 0; i < 3; ++i) StepButton()->click();
    // Row 1 has 0 in column 1, while nodes 2 and 4 have 1 and -1. Row 1 is exchanged with each of
    // them in turn: the order 1 2 3 4 5 becomes 2 1 3 4 5 and then 4 1 3 2 5, all in one step.
    const Matrix5x8 rotated = {input[4], input[1], input[3], input[2], input[5]};
    EXPECT_EQ(Result(), rotated);
    EXPECT_EQ(Unit1::Pivot, 1);
    EXPECT_EQ(Comment(), AnalysisComment(1));
}

TEST_F(MainWindowTest, InputIsReadAtStepOneOnlyAndSurvivesReset) {
    StepButton()->click();
    // Typed after step 1 has read the grid, so the run must still go as for the default matrix: 13
    // steps and a 1 in the corner.
    Cell(9)->setText("5");  // node 1, branch 1
    StepUntilDone(100);
    EXPECT_EQ(StepNumber(), "13");
    EXPECT_EQ(Result()[0][0], 1);

    ResetButton()->click();
    EXPECT_EQ(Cell(9)->text(), "5");
    StepButton()->click();
    // Step 1 of the new run reads the grid again, and cell 57, which is 9 + 48, now shows the
    // edited value.
    EXPECT_EQ(Cell(57)->text(), "5");
}

// A circuit whose second branch is parallel to the first: column 2 has nothing nonzero at or
// below the pivot, so columns change places and the grid says which branch stands where.
TEST_F(MainWindowTest, DependentPivotColumnExchangesColumnsAndLabelsThem) {
    const Matrix6x8 input = {{{-1, -1, 0, 0, 0, 0, 1, 0},
                              {1, 1, -1, 0, 0, 0, 0, -1},
                              {0, 0, 1, -1, 0, 0, 0, 0},
                              {0, 0, 0, 1, -1, 0, 0, 1},
                              {0, 0, 0, 0, 1, -1, 0, 0},
                              {0, 0, 0, 0, 0, 1, -1, 0}}};
    SetInput(input);
    // Crossing out, loading, moving the pivot to 2, and then the step that exchanges the columns.
    for (int i = 0; i < 4; ++i) StepButton()->click();
    EXPECT_EQ(Comment(), QStringLiteral("Под элементом [2,2] одни нули: переставляем столбцы 2 и 3. "
                                        "Номера ветвей - над столбцами."));
    EXPECT_EQ(Result()[1], (std::array<int, 8>{0, 1, 0, -1, 0, 0, 0, 0}));  // columns 2 and 3 exchanged
    // The exchange covers whole columns, so the row above the pivot changes as well: node 1 had 1,
    // 1, -1 in its first three columns and now has 1, -1, 1.
    EXPECT_EQ(Result()[0], (std::array<int, 8>{1, -1, 1, 0, 0, 0, 0, -1}));
    // The branch each column stands for after the exchange: column 2 holds branch 3 and column 3
    // holds branch 2.
    const int order[8] = {1, 3, 2, 4, 5, 6, 7, 8};
    for (int c = 1; c <= 8; ++c) {
        auto* label = Get<QLabel>(QString("BranchNumber%1").arg(c).toLatin1());
        EXPECT_FALSE(label->isHidden()) << c;
        EXPECT_EQ(label->text(), QString::number(order[c - 1])) << c;
    }

    StepUntilDone(100);
    EXPECT_EQ(Comment(), DoneComment);
    Matrix5x8 permuted{};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 8; ++c) permuted[r][c] = input[r + 1][Unit1::BranchOrder[c + 1] - 1];
    EXPECT_EQ(PrincipalCuts::Compute(permuted), Result());

    ResetButton()->click();
    for (int c = 1; c <= 8; ++c) EXPECT_TRUE(Get<QLabel>(QString("BranchNumber%1").arg(c).toLatin1())->isHidden());
    // Reset must put the branch order back as well; an order left from this run would mislabel the
    // columns of the next.
    for (int c = 1; c <= 8; ++c) EXPECT_EQ(Unit1::BranchOrder[c], c);
}

// Two separate parts: the rows are dependent, no column can serve, and the run ends there.
TEST_F(MainWindowTest, DependentRowsEndTheRunAsCompletionDoes) {
    // The rows of nodes 3, 4 and 5 add up to zero in each column, so at most two of them can get a
    // pivot and the last one becomes a row of zeros.
    const Matrix6x8 input = {{{-1, 0, 1, 0, 0, 0, -1, 0},
                              {1, -1, 0, 0, 0, 0, 1, 0},
                              {0, 1, -1, 0, 0, 0, 0, 0},
                              {0, 0, 0, -1, 0, 1, 0, -1},
                              {0, 0, 0, 1, -1, 0, 0, 0},
                              {0, 0, 0, 0, 1, -1, 0, 1}}};
    // Mode 0 is stepping by hand, mode 1 the automatic run. Both have to end in the same state,
    // apart from the caption of the button.
    for (int mode : {0, 1}) {
        ResetButton()->click();
        SetInput(input);
        ChooseMode(mode);
        if (mode == 1) {
            StepButton()->click();  // Start
            for (int tick = 0; tick < 100 && Timer()->isActive(); ++tick) Window->Timer1Timer();
        } else {
            StepUntilDone(100);
        }
        // Only the beginning and the closing sentence are checked here; the full text with its row
        // number is compared in the test of all endings below.
        EXPECT_TRUE(Comment().startsWith(QStringLiteral("Ни в одном из оставшихся столбцов нет ненулевого элемента")))
            << Comment().toStdString();
        EXPECT_TRUE(Comment().contains(QStringLiteral("Расчёт окончен.")));
        // The pivot must not run past the fifth row when no column can serve it.
        EXPECT_LE(Unit1::Pivot, 5);
        EXPECT_FALSE(StepButton()->isEnabled());
        EXPECT_FALSE(Selector()->isEnabled());
        EXPECT_FALSE(Timer()->isActive());
        EXPECT_EQ(StepButton()->text(), mode == 1 ? "&Старт" : "&Шаг");

        ResetButton()->click();
        EXPECT_TRUE(StepButton()->isEnabled());
        EXPECT_TRUE(Selector()->isEnabled());
        EXPECT_EQ(StepNumber(), "");
    }
}

// Column 1 worked down one subtraction at a time: four entries of 127 take 508 steps, and the run
// completes at step 510.
const Matrix6x8 LongInput = {{{0, 0, 0, 0, 0, 0, 0, 0},
                              {1, 0, 0, 0, 0, 1, 0, 0},
                              {127, 1, 0, 0, 0, 0, 1, 0},
                              {127, 0, 1, 0, 0, 0, 0, 1},
                              {127, 0, 0, 1, 0, 1, 1, 0},
                              {127, 0, 0, 0, 1, 0, 1, 1}}};

TEST_F(MainWindowTest, LongRunKeepsCountingPastTwoHundredFiftyFiveUntilReset) {
    SetInput(LongInput);
    ChooseMode(1);
    StepButton()->click();  // Start: step 1, timer on
    ASSERT_TRUE(Timer()->isActive());
    // The click on Start made step 1, so the first call of the handler makes step 2 and tick is
    // equal to the step number throughout.
    for (int tick = 2; tick <= 400; ++tick) {
        Window->Timer1Timer();
        // Looks closely around 256, where a step counter of one byte would start again from 0 and
        // bring back the crossing-out of step 1, and once more at the end.
        if (tick == 255 || tick == 256 || tick == 257 || tick == 400) {
            EXPECT_EQ(StepNumber(), QString::number(tick));
            EXPECT_EQ(Comment(), AnalysisComment(1)) << tick;
            EXPECT_FALSE(Cell(49)->font().strikeOut()) << tick;
            for (int n = 89; n <= 96; ++n) ASSERT_TRUE(Cell(n)->isHidden()) << tick;
        }
        ASSERT_GE(Unit1::Pivot, 1);
        ASSERT_LE(Unit1::Pivot, 5);
    }
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_TRUE(StepButton()->isEnabled());
    // Rows 2 to 4 took 127 subtractions each (steps 3 to 383); row 5 has had 17 of its 127.
    for (int r = 2; r <= 4; ++r) EXPECT_EQ(Cell(48 + 8 * (r - 1) + 1)->text(), "0") << r;
    // Steps 384 to 400 are 17 subtractions, and 127 - 17 = 110.
    EXPECT_EQ(Cell(48 + 8 * 4 + 1)->text(), "110");

    ResetButton()->click();
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(StepButton()->text(), "&Старт");
    EXPECT_EQ(Glyph(), "BBOK");
    // Reset ends the run but keeps the chosen mode; the button goes back to offering Start.
    EXPECT_EQ(Selector()->currentIndex(), 1);
    EXPECT_TRUE(Selector()->isEnabled());
    EXPECT_EQ(Unit1::StepNo, 0u);
    EXPECT_EQ(Unit1::Pivot, 1);
}

// The same run on the real timer, made fast: events keep flowing between the ticks, and a Reset
// arriving as an event among them ends the run.
TEST_F(MainWindowTest, LongRunOnTheTimerLeavesTheEventLoopFreeAndResetEndsIt) {
    SetInput(LongInput);
    ChooseMode(1);
    // With interval 0 the timer fires on each pass through the event loop, so hundreds of steps
    // take little time.
    Timer()->setInterval(0);
    StepButton()->click();
    // Queued behind the ticks, and queued again until the run is past step 300.
    bool reset = false;
    // A std::function, because the lambda has to queue itself again and so needs a name it can
    // refer to. It captures by reference, so the locals must live until the last queued call has
    // run.
    std::function<void()> check = [&] {
        if (Unit1::StepNo > 300) {
            ResetButton()->click();
            reset = true;
        } else {
            QTimer::singleShot(1, check);
        }
    };
    QTimer::singleShot(1, check);
    // Time limit of 20 seconds, so a run that never gets past step 300, or blocks the check, fails
    // the test and does not hang it.
    QElapsedTimer clock;
    clock.start();
    while (!reset && clock.elapsed() < 20000) QCoreApplication::processEvents();
    ASSERT_TRUE(reset);
    EXPECT_FALSE(Timer()->isActive());
    // Gives a tick that might still be waiting the chance to run: the step number must stay 0
    // after the reset.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Unit1::StepNo, 0u);
    EXPECT_EQ(StepNumber(), "");
    EXPECT_EQ(StepButton()->text(), "&Старт");
}


// A single arg fills all the places marked %1, so the column, the row and both indices of the
// element show the same k.
QString RepeatComment(int k) {
    return QStringLiteral("Дальше шаги повторялись бы бесконечно: в столбце %1 ни в строке %1, ни ниже нет элемента "
                          "1 или -1, и элемент [%1,%1] не может стать равным 1 (матрица не структурная). "
                          "Расчёт окончен.")
        .arg(k);
}

// Takes the matrix by value and returns the changed copy, so DefaultInput stays as it is. Each
// change is node, branch, value, with the branch counted from 1: {3, 1, 1} sets m[3][0] to 1.
Matrix6x8 WithEntries(Matrix6x8 m, std::initializer_list<std::array<int, 3>> changes) {
    for (const auto& [row, column, value] : changes) m[row][column - 1] = value;  // row = node
    return m;
}

// The three ways a run can end: the matrix is complete, the remaining rows are dependent, or
// further steps would only repeat. Each has its own comment text.
enum class End { Complete, DependentRows, Repeats };

struct RunToItsEnd {
    const char* name;
    Matrix6x8 input;
    int step;  // where the run ends
    End end;
    int pivot;  // the pivot the end names
};

// The place for the row is left open here and filled with the case's pivot where the expected
// comment is chosen.
const QString DependentRowsComment =
    QStringLiteral("Ни в одном из оставшихся столбцов нет ненулевого элемента в строке %1 и ниже: строки зависимы "
                   "(схема несвязна или матрица не структурная). Расчёт окончен.");

// Where runs end, and how they say it. The runs that go round for ever were found by a search over
// the default matrix with one or two entries changed, and over small matrices.
TEST_F(MainWindowTest, EveryRunEndsWithItsComment) {
    const RunToItsEnd runs[] = {
        {"default", DefaultInput, 13, End::Complete, 5},
        {"parallel branches: columns exchanged",
         {{{-1, -1, 0, 0, 0, 0, 1, 0},
           {1, 1, -1, 0, 0, 0, 0, -1},
           {0, 0, 1, -1, 0, 0, 0, 0},
           {0, 0, 0, 1, -1, 0, 0, 1},
           {0, 0, 0, 0, 1, -1, 0, 0},
           {0, 0, 0, 0, 0, 1, -1, 0}}},
         20, End::Complete, 5},
        {"two separate parts: dependent rows",
         {{{-1, 0, 1, 0, 0, 0, -1, 0},
           {1, -1, 0, 0, 0, 0, 1, 0},
           {0, 1, -1, 0, 0, 0, 0, 0},
           {0, 0, 0, -1, 0, 1, 0, -1},
           {0, 0, 0, 1, -1, 0, 0, 0},
           {0, 0, 0, 0, 1, -1, 0, 1}}},
         14, End::DependentRows, 5},
        // One or two entries typed wrong: the pivot column is left with no 1 or -1 at or below the pivot.
        {"default, node 3 branch 1 is 1", WithEntries(DefaultInput, {{3, 1, 1}}), 6, End::Repeats, 2},
        {"default, node 2 branch 1 is 1", WithEntries(DefaultInput, {{2, 1, 1}}), 8, End::Repeats, 3},
        // A last pivot entry of 2 with no row below it: the step changes nothing.
        {"default, node 1 branches 1 and 5", WithEntries(DefaultInput, {{1, 1, 0}, {1, 5, -1}}), 20, End::Repeats, 5},
        // Two rows with 2 in the pivot column change places in every step.
        {"two rows with 2",
         {{{0, 0, 0, 0, 0, 0, 0, 0},
           {0, 1, 0, 0, 0, 1, 0, 0},
           {2, 0, 1, 0, 0, 0, 1, 0},
           {2, 0, 0, 1, 0, 0, 0, 1},
           {0, 0, 0, 0, 1, 1, 1, 0},
           {0, 0, 0, 0, 0, 1, 0, 1}}},
         5, End::Repeats, 1},
        {"long, then round for ever", LongEndlessInput, 513, End::Repeats, 2},
    };
    for (const RunToItsEnd& run : runs) {
        // The completion text carries no number, while the other two name the pivot at which the
        // run stopped; the pivot is checked by itself as well.
        const QString expected = run.end == End::Complete        ? DoneComment
                                 : run.end == End::DependentRows ? DependentRowsComment.arg(run.pivot)
                                                                 : RepeatComment(run.pivot);
        for (int mode : {0, 1}) {
            // Reset comes first, because the finished run before it has disabled the mode selector
            // and the step button, and both are needed for the next run.
            ResetButton()->click();
            ChooseMode(mode);
            SetInput(run.input);
            if (mode == 1) {
                StepButton()->click();  // Start
                // The loop normally ends when the run stops its own timer. The bound keeps a run
                // that fails to notice its repetition from going on for ever, and the step check
                // below then reports it.
                for (int tick = 0; tick < Unit1::MaxRunSteps && Timer()->isActive(); ++tick) Window->Timer1Timer();
            } else {
                StepUntilDone(Unit1::MaxRunSteps);
            }
            const std::string what = std::string(run.name) + (mode ? ", automatic" : ", manual");
            // The same step number is expected in both modes: the automatic run makes the same
            // steps as clicking does, only without the clicks.
            EXPECT_EQ(StepNumber(), QString::number(run.step)) << what;
            EXPECT_EQ(Comment(), expected) << what;
            EXPECT_EQ(Unit1::Pivot, run.pivot) << what;
            EXPECT_FALSE(StepButton()->isEnabled()) << what;
            EXPECT_FALSE(Selector()->isEnabled()) << what;
            EXPECT_FALSE(Timer()->isActive()) << what;
            EXPECT_EQ(StepButton()->text(), mode == 1 ? "&Старт" : "&Шаг") << what;
            EXPECT_EQ(Glyph(), mode == 1 ? "BBOK" : "BBIGNORE") << what;
        }
        // Reset starts again.
        ResetButton()->click();
        // After any of the endings a reset must make the window usable again, with the controls
        // enabled and the step number and comment empty.
        EXPECT_TRUE(StepButton()->isEnabled()) << run.name;
        EXPECT_TRUE(Selector()->isEnabled()) << run.name;
        EXPECT_EQ(StepNumber(), "") << run.name;
        EXPECT_EQ(Comment(), "") << run.name;
    }
}

}  // namespace
