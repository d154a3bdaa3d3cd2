#include "player/DacTable.h"

namespace CYmPlayer {

// Output of the YM2149's converter for level indices 0..31, as a fraction of 65,535.
extern const std::uint16_t DacTable[32] = {
    0,    0,    190,  286,  375,   470,   560,   664,   866,   1130,  1515,  1803,  2253,  2848,  3351,  3862,
    4844, 6058, 7290, 8559, 10474, 12878, 15297, 17787, 21500, 26172, 30866, 35676, 42664, 50986, 58842, 65535,
};

// The AY-3-8910's converter: 16 measured levels, each taken by two neighbouring indices (a fixed
// volume v reads index 2v + 1, an envelope step i index i).
extern const std::uint16_t AyDacTable[32] = {
    0,    0,    655,  655,  947,   947,   1380,  1380,  2012,  2012,  2985,  2985,  4227,  4227,  7036,  7036,
    8296, 8296, 13434, 13434, 19150, 19150, 24434, 24434, 32278, 32278, 41636, 41636, 52794, 52794, 65535, 65535,
};

}  // namespace CYmPlayer

std::uint8_t NearestChipVolume(double level) {
    const std::uint16_t* dac = CYmPlayer::DacTable;
    int j = 1;
    while (j < 31 && dac[j] < level) j += 2;
    if (j > 1 && level - dac[j - 2] < dac[j] - level) j -= 2;
    return static_cast<std::uint8_t>(j / 2);
}
