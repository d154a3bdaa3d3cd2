#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "PrincipalCuts.h"
#include "matrix/Stepper.h"

namespace {

using Matrix6x8 = std::array<std::array<int, 8>, 6>;
using Matrix5x8 = std::array<std::array<int, 8>, 5>;

// A random connected circuit with six nodes and eight branches: a random spanning tree plus
// three more branches, random orientation, random node and branch numbering.
Matrix6x8 RandomCircuit(std::mt19937& random) {
    std::array<int, 6> nodes = {0, 1, 2, 3, 4, 5};
    std::shuffle(nodes.begin(), nodes.end(), random);
    std::vector<std::pair<int, int>> branches;
    for (int i = 1; i < 6; ++i) {
        std::uniform_int_distribution<int> earlier(0, i - 1);
        branches.emplace_back(nodes[earlier(random)], nodes[i]);
    }
    std::uniform_int_distribution<int> any(0, 5);
    while (branches.size() < 8) {
        const int a = any(random), b = any(random);
        if (a != b) branches.emplace_back(a, b);
    }
    std::shuffle(branches.begin(), branches.end(), random);
    Matrix6x8 m{};
    for (int j = 0; j < 8; ++j) {
        auto [from, to] = branches[j];
        if (random() & 1) std::swap(from, to);
        m[from][j] = -1;  // the current flows out of `from`
        m[to][j] = 1;     // and into `to`
    }
    return m;
}

TEST(Stepper, RandomConnectedCircuitsReachTheirMatrixOfPrincipalCuts) {
    constexpr int Trials = 3000;
    std::mt19937 random(20261215);
    int exchanges = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        const Matrix6x8 input = RandomCircuit(random);
        Unit1::GridTexts texts;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c) texts[r][c] = std::to_string(input[r][c]);

        Unit1::ResetStepper();
        Unit1::StepResult step;
        bool columnsExchanged = false;
        do {
            step = Unit1::MakeStep(texts);
            ASSERT_EQ(step.Error, "") << "trial " << trial;
            columnsExchanged |= step.ColumnsExchanged;
        } while (step.Done == Unit1::Completion::Running && step.Step < 255);
        ASSERT_EQ(step.Done, Unit1::Completion::Complete) << "trial " << trial;
        ASSERT_EQ(step.Comment, "Матрица успешно преобразована!!!") << "trial " << trial;
        ASSERT_TRUE(step.SixthRowHidden);

        // The branch order must be a permutation, changed exactly when columns changed places.
        std::array<int, 8> order{};
        for (int c = 0; c < 8; ++c) order[c] = Unit1::BranchOrder[c + 1];
        std::array<int, 8> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
        const bool exchanged = order != std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(columnsExchanged, exchanged) << "trial " << trial;
        exchanges += exchanged;

        Matrix5x8 permuted{};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c) permuted[r][c] = input[r + 1][order[c] - 1];
        const auto expected = PrincipalCuts::Compute(permuted);
        ASSERT_TRUE(expected.has_value()) << "trial " << trial;
        Matrix5x8 shown{};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c) {
                ASSERT_EQ(step.Cells[r][c], std::to_string(Unit1::WorkMatrix[r + 1][c + 1]));
                shown[r][c] = Unit1::WorkMatrix[r + 1][c + 1];
            }
        ASSERT_EQ(shown, *expected) << "trial " << trial;
    }
    // Random branch orders must have exercised the column exchange many times.
    EXPECT_GT(exchanges, Trials / 10);
}


// What the steps after step 2 depend on, as a key for the record of every state a run was in.
std::vector<int> RunStateKey() {
    std::vector<int> key;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 8; ++j) key.push_back(Unit1::WorkMatrix[i][j]);
    key.push_back(Unit1::Pivot);
    for (int j = 1; j <= 8; ++j) key.push_back(Unit1::BranchOrder[j]);
    return key;
}

struct EntryRange {
    const char* name;
    int low, high;
    int zeroPercent;     // the share of entries that are 0
    bool someComplete;  // whether some of the runs can be expected to complete
};

// Every run ends within the bound, and stops exactly where it first comes back to a state it was
// in, checked against a record of every state (the stepper keeps only the few it needs).
TEST(Stepper, RunsEndWithinTheBoundAndStopWhereTheyFirstComeBack) {
    const EntryRange ranges[] = {
        {"-1..1", -1, 1, 34, true},
        {"-1..1 sparse", -1, 1, 70, true},
        {"-2..2", -2, 2, 50, true},
        {"bytes", -128, 127, 60, false},
    };
    std::mt19937 random(20261217);
    for (const EntryRange& range : ranges) {
        int repeats = 0, completes = 0, longest = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            std::uniform_int_distribution<int> value(range.low, range.high), percent(0, 99);
            Unit1::GridTexts texts;
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 8; ++c) texts[r][c] = std::to_string(percent(random) < range.zeroPercent ? 0 : value(random));
            std::string what = range.name;
            what.append(", trial ").append(std::to_string(trial));

            Unit1::ResetStepper();
            std::set<std::vector<int>> seen;
            Unit1::StepResult step;
            bool cameBack = false;
            do {
                step = Unit1::MakeStep(texts);
                ASSERT_LE(step.Step, static_cast<std::uint32_t>(Unit1::MaxRunSteps)) << what;
                if (step.Step >= 2) cameBack = !seen.insert(RunStateKey()).second;
                // A step that finds the rows dependent changes nothing either, and says so instead.
                if (step.Done == Unit1::Completion::DependentRows) break;
                ASSERT_EQ(cameBack, step.Done == Unit1::Completion::Repeats) << what << ", step " << step.Step;
            } while (step.Done == Unit1::Completion::Running);
            longest = std::max(longest, static_cast<int>(step.Step));
            completes += step.Done == Unit1::Completion::Complete;
            if (step.Done != Unit1::Completion::Repeats) continue;
            ++repeats;
            // What the comment says: no 1 or -1 at or below the pivot in its column.
            const int k = Unit1::Pivot;
            for (int i = k; i <= 5; ++i) ASSERT_NE(std::abs(Unit1::WorkMatrix[i][k]), 1) << what;
            std::string column = "в столбце ";
            column.append(std::to_string(k)).append(" ");
            ASSERT_NE(step.Comment->find(column), std::string::npos) << what;
        }
        EXPECT_GT(repeats, 10) << range.name;
        if (range.someComplete) {
            EXPECT_GT(completes, 10) << range.name;
        }
        std::string longestName = "longest_run_";
        longestName.append(range.name);
        RecordProperty(longestName, longest);
    }
}

// Entries as far from 0 as a byte allows: column 1 takes 4 x 128 subtractions, and the run still
// ends within the bound.
TEST(Stepper, TheLongestEliminationsEndWithinTheBound) {
    Matrix6x8 input{};
    input[1][0] = 1;
    for (int r = 2; r < 6; ++r) {
        input[r][0] = -128;
        input[r][r - 1] = 1;
        input[r][5 + r % 3] = -128;
    }
    Unit1::GridTexts texts;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) texts[r][c] = std::to_string(input[r][c]);
    Unit1::ResetStepper();
    Unit1::StepResult step;
    do step = Unit1::MakeStep(texts);
    while (step.Done == Unit1::Completion::Running && step.Step <= static_cast<std::uint32_t>(Unit1::MaxRunSteps));
    EXPECT_NE(step.Done, Unit1::Completion::Running);
    EXPECT_GE(step.Step, 2u + 4 * 128);
    EXPECT_LE(step.Step, static_cast<std::uint32_t>(Unit1::MaxRunSteps));
}

}  // namespace
