#include "ymplay/Playlist.h"

#include <numeric>
#include <random>
#include <utility>

namespace ymplay {

std::vector<std::size_t> ShuffledOrder(std::size_t count, std::uint64_t seed) {
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The engine's sequence is fixed by the standard; the distributions are not, so the draw of
    // each place is ours: a uniform pick in 0..i without the bias of a plain remainder.
    std::mt19937_64 random(seed);
    for (std::size_t i = count; i > 1; --i) {
        const std::uint64_t span = i;
        const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % span);
        std::uint64_t draw = random();
        while (draw >= limit) draw = random();
        std::swap(order[i - 1], order[static_cast<std::size_t>(draw % span)]);
    }
    return order;
}

Playlist::Playlist(std::vector<std::size_t> order, bool repeat) : Order(std::move(order)), Repeat(repeat) {}

void Playlist::Next() {
    if (Done()) return;
    ++At;
    if (At == Order.size() && Repeat) At = 0;
}

void Playlist::Previous() {
    if (Order.empty()) return;
    if (At == 0)
        At = Repeat ? Order.size() - 1 : 0;
    else if (!Done())
        --At;
}

}  // namespace ymplay
