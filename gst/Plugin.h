#pragma once
// The plugin's contents, registered by the loadable plugin and, for tests, inside a program.

#include <gst/gst.h>

namespace ymgst {

// Registers the type finder and the decoder with the plugin.
gboolean InitPlugin(GstPlugin* plugin);

// Registers the plugin from inside the running program, as a statically linked plugin; true when
// it is registered (also when it already was).
bool RegisterStatically();

}  // namespace ymgst
