// The entry point GStreamer looks for in the loadable plugin.

#include "gst/Plugin.h"

#define PACKAGE "veltrax"

namespace {
gboolean Init(GstPlugin* plugin) { return ymgst::InitPlugin(plugin); }
}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ymsong, VX_GST_PLUGIN_DESCRIPTION, Init,
                  VX_GST_PLUGIN_VERSION, "unknown", "veltrax", "Veltrax Matrix Calculator")
