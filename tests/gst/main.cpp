// The plugin's tests run with the plugin registered inside the test program, against a registry
// of their own, so that neither the user's registry nor an installed copy of the plugin is used.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "gst/Plugin.h"

// GLib and GStreamer keep type data, caches and their worker threads for the whole process on
// purpose; under the leak checker of a sanitizer build those are not the tests' faults.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgstreamer-1.0.so\nleak:libgstbase-1.0.so\n"
           "leak:libgstaudio-1.0.so\nleak:libgstbadaudio-1.0.so\nleak:libgstcoreelements.so\n"
           "leak:libgstplayback.so\nleak:libgsttypefindfunctions.so\nleak:libgsttag-1.0.so\n";
}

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
