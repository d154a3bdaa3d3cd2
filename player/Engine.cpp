#include "player/CYmDecruncher.h"
#include "player/CYmPlayer.h"

namespace CYmPlayer {
std::atomic<CYmEngine*> ActiveEngine{nullptr};
}

void CYmSong::Clear() {}

CYmEngine::CYmEngine() {}
CYmEngine::~CYmEngine() {}
void CYmEngine::SetDefaults() {}
void CYmEngine::SetChipClock(std::int32_t) {}
void CYmEngine::SetLoop(bool) {}
void CYmEngine::SetStereoLayout(std::uint8_t) {}
void CYmEngine::SetVolume(std::uint8_t) {}
void CYmEngine::ResetChip() {}
void CYmEngine::ResetGenerators() {}
void CYmEngine::SetChipTimeBase(bool) {}
void CYmEngine::BuildLevelTables() {}
