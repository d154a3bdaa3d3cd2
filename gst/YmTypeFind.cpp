// The type finder of songs. Raw songs are told by the sniffer from their first bytes; an archive
// is unpacked as the loader unpacks it, and claimed only when the member it would play is a song.

#include "gst/YmTypeFind.h"

#include <algorithm>

#include "archive/CYmDecruncher.h"
#include "archive/LhaArchive.h"
#include "archive/Sniff.h"

namespace ymgst {

namespace {

// The most of an archive that is looked into: the loader's own limit for a song file.
constexpr guint64 MostArchiveBytes = 64u << 20;
// What is looked at of a file whose length is not known (a stream): archives of songs are small.
constexpr guint64 StreamPeekBytes = 1u << 20;
// What is looked at for a VTX header's texts, which are short.
constexpr guint64 VtxPeekBytes = 64u << 10;

// The caps of a raw song, or null.
const char* RawSongCaps(const std::uint8_t* data, std::size_t size) {
    const ContentKind kind = SniffContent(data, size);
    if (kind == ContentKind::UnplayedSong) return YmCaps;
    if (kind != ContentKind::Song) return nullptr;
    if (HasPsgMagic(data, size)) return PsgCaps;
    return HasVtxChipId(data, size) ? VtxCaps : YmCaps;
}

const char* ArchivedSongCaps(const std::uint8_t* data, std::size_t size) {
    CYmDecruncher decruncher;
    if (!Lha::UnpackSong(decruncher, data, size).Error.empty()) return nullptr;
    return RawSongCaps(decruncher.Image.get(), decruncher.ImageSize());
}

// The most of the stream that can be peeked, up to `most` bytes: the type finder may hold less than
// that (a stream, or data whose length it does not know), so the largest peek that works is found.
const guint8* PeekUpTo(GstTypeFind* find, guint64 most, guint& got) {
    if (const guint8* all = gst_type_find_peek(find, 0, static_cast<guint>(most))) {
        got = static_cast<guint>(most);
        return all;
    }
    guint64 works = 0, fails = most;
    while (fails - works > 1) {
        const guint64 middle = works + (fails - works) / 2;
        (gst_type_find_peek(find, 0, static_cast<guint>(middle)) ? works : fails) = middle;
    }
    got = static_cast<guint>(works);
    return works ? gst_type_find_peek(find, 0, got) : nullptr;
}

// The stream's first bytes, up to `most` (the whole stream when it is shorter).
const guint8* PeekHead(GstTypeFind* find, guint64 most, guint& got) {
    const guint64 length = gst_type_find_get_length(find);
    return PeekUpTo(find, length ? std::min(length, most) : most, got);
}

void FindSong(GstTypeFind* find, gpointer) {
    guint got = 0;
    const guint8* head = PeekHead(find, 7, got);
    if (!head || got < 3) return;
    if (HasVtxChipId(head, got)) {
        // Two bytes of magic: the header's layout is looked at too, and a format that is told
        // more surely may still claim the file.
        const guint8* data = PeekHead(find, VtxPeekBytes, got);
        if (data && RawSongCaps(data, got) == VtxCaps) gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_LIKELY, VtxCaps);
        return;
    }
    if (const char* caps = RawSongCaps(head, got)) {
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, caps);
        return;
    }
    if (SniffContent(head, got) != ContentKind::LhaArchive) return;
    const guint64 length = gst_type_find_get_length(find);
    if (length > MostArchiveBytes) return;
    const guint8* data = PeekUpTo(find, length ? length : StreamPeekBytes, got);
    if (const char* caps = data ? ArchivedSongCaps(data, got) : nullptr)
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, caps);
}

}  // namespace

const char* SongCapsOf(const std::uint8_t* data, std::size_t size) {
    if (const char* caps = RawSongCaps(data, size)) return caps;
    return SniffContent(data, size) == ContentKind::LhaArchive ? ArchivedSongCaps(data, size) : nullptr;
}

gboolean RegisterTypeFinder(GstPlugin* plugin) {
    GstCaps* caps = gst_caps_from_string(SongCapsList);
    // Above the guesses made from a few bits (H.264 takes a raw YM5! song for a stream otherwise);
    // a song is told from its first bytes, so this costs other files a four-byte compare.
    const gboolean done = gst_type_find_register(plugin, "ym-song", GST_RANK_PRIMARY + 1, FindSong, "ym,vtx,psg", caps,
                                                 nullptr, nullptr);
    gst_caps_unref(caps);
    return done;
}

}  // namespace ymgst
