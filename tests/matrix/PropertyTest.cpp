#include <algorithm>
#include <random>

#include "MainWindowHarness.h"
#include "PrincipalCuts.h"

namespace {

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

// Thousands of circuits; fewer under the address sanitizer, which makes every step far slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int Trials = 600;
#else
constexpr int Trials = 3000;
#endif

TEST_F(MainWindowTest, RandomConnectedCircuitsReachTheirMatrixOfPrincipalCuts) {
    std::mt19937 random(20261215);
    int exchanges = 0;
    for (int trial = 0; trial < Trials; ++trial) {
        const Matrix6x8 input = RandomCircuit(random);
        ResetButton()->click();
        SetInput(input);
        const int steps = StepUntilDone(255);
        ASSERT_EQ(Comment(), "Матрица успешно преобразована!!!") << "trial " << trial;
        ASSERT_LE(steps, 255);

        // The branch order the program reports must be a permutation.
        std::array<int, 8> order{};
        for (int c = 0; c < 8; ++c) order[c] = Unit1::BranchOrder[c + 1];
        std::array<int, 8> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
        const bool exchanged = order != std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8};
        exchanges += exchanged;
        for (int c = 1; c <= 8; ++c) {
            auto* label = Get<QLabel>(QString("BranchNumber%1").arg(c).toLatin1());
            ASSERT_EQ(label->isHidden(), !exchanged);
            if (exchanged) {
                ASSERT_EQ(label->text(), QString::number(order[c - 1]));
            }
        }

        Matrix5x8 permuted{};
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 8; ++c) permuted[r][c] = input[r + 1][order[c] - 1];
        const auto expected = PrincipalCuts::Compute(permuted);
        ASSERT_TRUE(expected.has_value()) << "trial " << trial;
        ASSERT_EQ(Result(), *expected) << "trial " << trial;
    }
    // Random branch orders must have exercised the column exchange many times.
    EXPECT_GT(exchanges, Trials / 10);
}

}  // namespace
