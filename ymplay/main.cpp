/*
 * Passes the arguments after the program name to Run and exits with its result.
 */
#include "ymplay/Run.h"

int main(int argc, char** argv) { return ymplay::Run(std::vector<std::string>(argv + 1, argv + argc)); }
