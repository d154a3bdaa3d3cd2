// Writes the band-limited step table as the initialiser of a StepTable, every value as an exact
// hexadecimal float, to the file named on the command line.

#include <cstdio>
#include <memory>

#include "chip/StepTable.h"

namespace {

void WriteRows(std::FILE* out, const float (*rows)[CYmGlobals::StepTaps], int count) {
    std::fputs("{\n", out);
    for (int r = 0; r < count; ++r) {
        std::fputs("{", out);
        for (int j = 0; j < CYmGlobals::StepTaps; ++j) std::fprintf(out, "%s%af", j ? "," : "", rows[r][j]);
        std::fputs("},\n", out);
    }
    std::fputs("},\n", out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const auto table = std::make_unique<CYmGlobals::StepTable>();
    CYmGlobals::BuildStepTable(*table);
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Made by the build from the step table's definition; do not edit.\n", out);
    WriteRows(out, table->Value, CYmGlobals::StepPhases + 1);
    WriteRows(out, table->Slope, CYmGlobals::StepPhases);
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
