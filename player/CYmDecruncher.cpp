/*
 * Reports failure for every resource name and leaves Image untouched.
 */
#include "player/CYmDecruncher.h"

bool CYmDecruncher::LoadFromResource(const std::string&) { return false; }
