#include "player/CYmPlayer.h"

void CYmEngine::Play() {}
void CYmEngine::Stop() {}
