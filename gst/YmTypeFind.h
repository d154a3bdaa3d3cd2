#pragma once
// The type finder of YM songs: raw songs by their magic, and LHA archives by the song they hold.

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>

namespace ymgst {

// The caps of a YM song, raw or packed, as the type finder names it and the decoder takes it.
inline constexpr const char* SongCaps = "audio/x-ym";

// Whether the bytes are a YM song (of a format that plays or of one that is refused, so that the
// decoder can say why) or an LHA archive whose song member is one. A cut-off archive is judged by
// what of it is there.
bool LooksLikeSong(const std::uint8_t* data, std::size_t size);

// Registers the type finder with the plugin.
gboolean RegisterTypeFinder(GstPlugin* plugin);

}  // namespace ymgst
