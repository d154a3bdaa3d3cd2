#include "player/CYmPlayer.h"

bool CYmEngine::LoadSong(const std::string&) { return false; }
bool CYmEngine::ParseSong() { return false; }
std::uint32_t CYmEngine::SwapBytes(std::uint32_t value, int) { return value; }
void CYmEngine::FillPlain() {}
void CYmEngine::FillYm5() {}
void CYmEngine::FillYm6() {}
