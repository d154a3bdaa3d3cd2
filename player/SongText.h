#pragma once
// Texts as song files store them.

#include <string>

// The text without leading and trailing spaces and control characters.
std::string TrimSpacesAndControls(const std::string& s);
