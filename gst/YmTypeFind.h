#pragma once
// The type finder of the songs the engine plays: YM songs by their magic, VTX songs by their
// header's layout, PSG logs by theirs, and LHA archives by the song they hold.

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>

namespace ymgst {

// The caps of each song format, as the type finder names it and the decoder takes it.
inline constexpr const char* YmCaps = "audio/x-ym";
inline constexpr const char* VtxCaps = "audio/x-vtx";
inline constexpr const char* PsgCaps = "audio/x-psg";
// All of them, for the decoder's sink.
inline constexpr const char* SongCapsList = "audio/x-ym; audio/x-vtx; audio/x-psg";

// The caps of the song the bytes are: a YM song (of a format that plays or of one that is
// refused, so that the decoder can say why), a VTX or a PSG song, or an LHA archive whose song
// member is one of them (named by that member). Null for anything else. A cut-off archive is
// judged by what of it is there.
const char* SongCapsOf(const std::uint8_t* data, std::size_t size);

// Registers the type finder with the plugin.
gboolean RegisterTypeFinder(GstPlugin* plugin);

}  // namespace ymgst
