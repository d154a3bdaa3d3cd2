// The plugin's contents and their registration.

#include "gst/Plugin.h"

#include "gst/YmDec.h"
#include "gst/YmTypeFind.h"

namespace ymgst {

// The && stops at the first failure, so the decoder is not registered when the type finder is
// refused.
gboolean InitPlugin(GstPlugin* plugin) { return RegisterTypeFinder(plugin) && RegisterDecoder(plugin); }

bool RegisterStatically() {
    // The name must match the one RegisterDecoder registers; a renamed element would no longer be
    // found here, and a repeated call would register the plugin again.
    if (gst_registry_lookup_feature(gst_registry_get(), "ymdec")) {
        gst_object_unref(gst_registry_lookup_feature(gst_registry_get(), "ymdec"));
        return true;
    }
    return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, VX_GST_PLUGIN_NAME,
                                      VX_GST_PLUGIN_DESCRIPTION, InitPlugin, VX_GST_PLUGIN_VERSION, "unknown",
                                      "veltrax", "veltrax", "Veltrax Matrix Calculator");
}

}  // namespace ymgst
