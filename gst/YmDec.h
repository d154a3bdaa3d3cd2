#pragma once
// ymdec: decodes a YM song (raw or in an LHA archive) to raw audio through the player engine.
// The song is taken whole, then rendered band-limited at the rate downstream asks (8,000 to
// 192,000 Hz, 44,100 preferred) or exactly as the About window plays it (44,100 Hz); seeks in
// time land where an uninterrupted decode would be.

#include <gst/gst.h>

#include <string>

namespace ymgst {

GType YmDecGetType();

// The error message of a song the engine refuses: its reason in a sentence that ends once.
std::string RefusalMessage(const std::string& reason);

// Registers the element with the plugin.
gboolean RegisterDecoder(GstPlugin* plugin);

}  // namespace ymgst
