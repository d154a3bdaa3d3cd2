#pragma once
// The whole ymplay program behind main(): parse, then each file in turn.

#include <string>
#include <vector>

namespace ymplay {

// Exit statuses: 0 every file done, 1 some file refused or failed, 2 the command line was
// refused, 130 interrupted by Ctrl-C, 143 stopped by SIGTERM.
int Run(const std::vector<std::string>& args);

}  // namespace ymplay
