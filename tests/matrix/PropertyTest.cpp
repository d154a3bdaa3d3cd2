#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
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

}  // namespace
