#pragma once
// The order the songs of one run play in, and where the listener is in it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ymplay {

// 0..count-1 in an order fixed by the seed: the same seed gives the same order on every machine.
std::vector<std::size_t> ShuffledOrder(std::size_t count, std::uint64_t seed);

class Playlist {
public:
    // The songs in the given order (their indices); with repeat, the list starts over after its
    // last song, in the same order.
    Playlist(std::vector<std::size_t> order, bool repeat);

    bool Done() const { return At >= Order.size(); }
    std::size_t Song() const { return Order[At]; }  // the current song's index; not when Done()
    std::size_t Number() const { return At + 1; }   // its place in the list, from 1
    std::size_t Count() const { return Order.size(); }

    // On to the next song: past the last, Done(), or the first again with repeat.
    void Next();
    // Back one song. The first song goes back to itself (to the last with repeat).
    void Previous();

private:
    std::vector<std::size_t> Order;
    bool Repeat;
    std::size_t At = 0;
};

}  // namespace ymplay
