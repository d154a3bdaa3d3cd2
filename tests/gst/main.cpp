// The plugin's tests run with the plugin registered inside the test program, against a registry
// of their own, so that neither the user's registry nor an installed copy of the plugin is used.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "gst/Plugin.h"

int main(int argc, char** argv) {
    ::setenv("GST_REGISTRY", VX_GST_REGISTRY, 1);
    ::unsetenv("GST_PLUGIN_PATH");
    ::unsetenv("GST_PLUGIN_PATH_1_0");
    gst_init(&argc, &argv);
    if (!ymgst::RegisterStatically()) {
        std::fprintf(stderr, "the plugin could not be registered\n");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    gst_deinit();
    return status;
}
