// The type finder of YM songs. Raw songs are told by the sniffer from their magic; an archive is
// unpacked as the loader unpacks it, and claimed only when the member it would play is a song.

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

bool IsSong(ContentKind kind) { return kind == ContentKind::Song || kind == ContentKind::UnplayedSong; }

bool ArchiveHoldsSong(const std::uint8_t* data, std::size_t size) {
    CYmDecruncher decruncher;
    if (!Lha::UnpackSong(decruncher, data, size).Error.empty()) return false;
    return IsSong(SniffContent(decruncher.Image.get(), decruncher.ImageSize()));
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

void FindSong(GstTypeFind* find, gpointer) {
    const guint8* head = gst_type_find_peek(find, 0, 7);
    if (!head) head = gst_type_find_peek(find, 0, 4);
    if (!head) return;
    const std::size_t headSize = gst_type_find_peek(find, 0, 7) ? 7 : 4;
    const ContentKind kind = SniffContent(head, headSize);
    if (IsSong(kind)) {
        gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, SongCaps);
        return;
    }
    if (kind != ContentKind::LhaArchive) return;
    const guint64 length = gst_type_find_get_length(find);
    if (length > MostArchiveBytes) return;
    guint got = 0;
    const guint8* data = PeekUpTo(find, length ? length : StreamPeekBytes, got);
    if (data && ArchiveHoldsSong(data, got)) gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, SongCaps);
}

}  // namespace

bool LooksLikeSong(const std::uint8_t* data, std::size_t size) {
    const ContentKind kind = SniffContent(data, size);
    return IsSong(kind) || (kind == ContentKind::LhaArchive && ArchiveHoldsSong(data, size));
}

gboolean RegisterTypeFinder(GstPlugin* plugin) {
    GstCaps* caps = gst_caps_new_empty_simple(SongCaps);
    // Above the guesses made from a few bits (H.264 takes a raw YM5! song for a stream otherwise);
    // a song is told from its first bytes, so this costs other files a four-byte compare.
    const gboolean done = gst_type_find_register(plugin, "ym-song", GST_RANK_PRIMARY + 1, FindSong, "ym", caps,
                                                 nullptr, nullptr);
    gst_caps_unref(caps);
    return done;
}

}  // namespace ymgst
