// ymdec: the non-streaming audio decoder base class reads the whole song, the engine loads it and
// renders it buffer by buffer; seeks go through the engine's own Seek.

#include "gst/YmDec.h"

#include <gst/audio/gstnonstreamaudiodecoder.h>
#include <gst/tag/tag.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gst/YmTypeFind.h"
#include "archive/Sniff.h"
#include "player/CYmPlayer.h"

GST_DEBUG_CATEGORY_STATIC(ymdec_debug);
#define GST_CAT_DEFAULT ymdec_debug

namespace ymgst {

namespace {

constexpr guint DefaultLayout = 1;  // A left, B centre, C right
constexpr guint MaxLayout = 6;
constexpr guint AllVoices = CYmEngine::AllVoices;
constexpr guint PreferredRate = 44100;
constexpr guint ExactRate = 44100;
// Samples per channel in one output buffer: about a tenth of a second at 44,100 Hz.
constexpr std::size_t SamplesPerBuffer = 4096;
constexpr const char* NoFormatFits = "Downstream takes none of the formats the decoder renders.";

enum Property { PropExact = 1, PropStereoLayout, PropVoiceMask, PropChip };

// The chip property's values: the song's own chip, or one named.
enum ChipChoice { ChipOfSong = 0, ChipAy, ChipYm };

std::optional<ChipModel> ChipOf(gint choice) {
    if (choice == ChipAy) return ChipModel::Ay38910;
    if (choice == ChipYm) return ChipModel::Ym2149;
    return std::nullopt;
}

GType ChipChoiceType() {
    static const GEnumValue values[] = {
        {ChipOfSong, "The chip the song states (YM2149 for YM songs, AY-3-8910 for PSG songs)", "song"},
        {ChipAy, "The AY-3-8910's 16 output levels", "ay"},
        {ChipYm, "The YM2149's 32 output levels", "ym"},
        {0, nullptr, nullptr}};
    static const GType type = g_enum_register_static("YmDecChip", values);
    return type;
}

// What the decoder works with besides the base class's fields.
struct Decoder {
    std::vector<std::uint8_t> song;  // what the base class handed over, kept for a reload
    std::unique_ptr<CYmEngine> engine;
    RenderPlan plan;
    // Settings (properties).
    bool exact = false;
    std::optional<guint> layout;  // set by the property; else the song's stated layout, else the default
    gint chip = ChipOfSong;
    guint voices = AllVoices;
    gint loops = 0;  // the base class's num-loops: -1 for ever, 0 once, N: the loop N more times
    // Output as negotiated.
    GstAudioFormat format = GST_AUDIO_FORMAT_S16LE;
    guint rate = PreferredRate;
    guint channels = 2;
    std::vector<std::uint8_t> rendered;  // the engine's 24-bit values before they are widened
    bool followDownstream = false;       // the output is checked against downstream before the next buffer
};

struct YmDec {
    GstNonstreamAudioDecoder parent;
    Decoder* d;
};

struct YmDecClass {
    GstNonstreamAudioDecoderClass parent_class;
};

G_DEFINE_TYPE(YmDec, ym_dec, GST_TYPE_NONSTREAM_AUDIO_DECODER)

Decoder& Of(GstNonstreamAudioDecoder* dec) { return *reinterpret_cast<YmDec*>(dec)->d; }
Decoder& Of(GObject* object) { return *reinterpret_cast<YmDec*>(object)->d; }

// ---- Engine set-up -------------------------------------------------------------------------

// Bits per value the engine renders for an output format: 24-bit values widen to S32LE and
// F32LE in the band-limited mode; the exact mode renders 16 bits.
std::uint8_t EngineBits(const Decoder& d) {
    return d.format == GST_AUDIO_FORMAT_S16LE || d.exact ? 16 : 24;
}

// The part of the song the loop setting asks for: the song once, the loop a number of times more,
// or the loop for ever; a loop cut off fades as ymplay fades it.
RenderRequest Request(const Decoder& d) {
    RenderRequest request;
    if (d.loops < 0) {
        request.Loop = true;
    } else if (d.loops > 0) {
        request.Loops = static_cast<std::uint32_t>(d.loops) + 1;
    }
    return request;
}

// The stereo layout that plays: the property's when it was set, else the one a VTX song states
// (when it is one of the seven), else the default.
guint LayoutOf(const Decoder& d) {
    if (d.layout) return *d.layout;
    if (d.engine && d.engine->IsLoaded()) {
        const std::optional<std::uint8_t> stated = d.engine->Facts().StatedLayout;
        if (stated && *stated <= MaxLayout) return *stated;
    }
    return DefaultLayout;
}

// Sets the loaded song up for the output format and the element's settings, as ymplay's renders
// do, so that both give the same bytes; the song then stands at its start.
void Configure(Decoder& d) {
    RenderSettings settings;
    settings.Mode = d.exact ? RenderMode::Exact : RenderMode::BandLimited;
    settings.SampleRate = d.exact ? RenderLimits::ExactSampleRate : d.rate;
    settings.Bits = EngineBits(d);
    settings.Channels = static_cast<std::uint8_t>(d.channels);
    settings.Layout = static_cast<std::uint8_t>(LayoutOf(d));
    settings.Chip = ChipOf(d.chip);
    settings.Voices = d.voices;
    settings.Request = Request(d);
    d.plan = d.engine->Configure(settings);
}

GstClockTime SamplesToTime(std::uint64_t samples, guint rate) {
    return gst_util_uint64_scale(samples, GST_SECOND, rate);
}

// The song's length in time, or none for a song that loops for ever.
GstClockTime Duration(const Decoder& d) {
    if (!d.engine || !d.engine->IsLoaded()) return GST_CLOCK_TIME_NONE;
    if (d.loops < 0) return GST_CLOCK_TIME_NONE;
    return SamplesToTime(d.plan.Length, d.plan.Rate);
}

// ---- Output format -----------------------------------------------------------------------

// The output downstream takes: S16LE, S32LE or F32LE (preferred in that order), the rate nearest
// 44,100 Hz (only 44,100 in the exact mode), stereo where it can. False when nothing fits.
bool ChooseOutput(GstNonstreamAudioDecoder* dec, Decoder& d) {
    GstCaps* allowed = gst_pad_get_allowed_caps(dec->srcpad);
    if (!allowed) allowed = gst_pad_get_pad_template_caps(dec->srcpad);
    if (d.exact) {
        GstCaps* only = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, ExactRate, nullptr);
        GstCaps* both = gst_caps_intersect(allowed, only);
        gst_caps_unref(only);
        gst_caps_unref(allowed);
        allowed = both;
    }
    if (gst_caps_is_empty(allowed)) {
        gst_caps_unref(allowed);
        return false;
    }
    allowed = gst_caps_make_writable(allowed);
    GstStructure* s = gst_caps_get_structure(allowed, 0);
    gst_structure_fixate_field_string(s, "format", "S16LE");
    gst_structure_fixate_field_nearest_int(s, "rate", PreferredRate);
    gst_structure_fixate_field_nearest_int(s, "channels", 2);
    allowed = gst_caps_fixate(allowed);
    GstAudioInfo info;
    const bool known = gst_audio_info_from_caps(&info, allowed);
    gst_caps_unref(allowed);
    if (!known) return false;
    d.format = GST_AUDIO_INFO_FORMAT(&info);
    d.rate = static_cast<guint>(GST_AUDIO_INFO_RATE(&info));
    d.channels = static_cast<guint>(GST_AUDIO_INFO_CHANNELS(&info));
    return gst_nonstream_audio_decoder_set_output_format_simple(dec, d.rate, d.format, d.channels);
}

// Downstream may ask for another format once it is linked (a caps filter after decodebin): the
// song is then set up for it and put back where it was. False when downstream takes nothing.
bool FollowDownstream(GstNonstreamAudioDecoder* dec, Decoder& d) {
    const GstAudioFormat format = d.format;
    const guint rate = d.rate, channels = d.channels;
    const GstClockTime at = SamplesToTime(d.engine->Position(), d.rate);
    if (!ChooseOutput(dec, d)) return false;
    if (format != d.format || rate != d.rate || channels != d.channels) {
        Configure(d);
        d.engine->Seek(gst_util_uint64_scale(at, d.rate, GST_SECOND));
    }
    return true;
}

// Posts an error while the decoder's lock is let go, as the base class asks.
void PostError(GstNonstreamAudioDecoder* dec, GQuark domain, gint code, const std::string& text) {
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
    gst_element_message_full(GST_ELEMENT(dec), GST_MESSAGE_ERROR, domain, code, g_strdup(text.c_str()), nullptr,
                             __FILE__, GST_FUNCTION, __LINE__);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
}

// ---- Tags --------------------------------------------------------------------------------

// A text of the song as a tag value: the 8-bit bytes read as Latin-1, controls dropped, trimmed.
std::string TagText(const std::string& stored) {
    std::string kept;
    for (const char c : stored) {
        const auto u = static_cast<unsigned char>(c);
        kept += u < 0x20 || u == 0x7F ? ' ' : c;
    }
    const std::size_t first = kept.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    kept = kept.substr(first, kept.find_last_not_of(' ') - first + 1);
    gchar* utf8 = g_convert(kept.data(), static_cast<gssize>(kept.size()), "UTF-8", "ISO-8859-1", nullptr, nullptr,
                            nullptr);
    std::string out = utf8 ? utf8 : "";
    g_free(utf8);
    return out;
}

GstTagList* MainTags(GstNonstreamAudioDecoder* dec) {
    Decoder& d = Of(dec);
    if (!d.engine || !d.engine->IsLoaded()) return nullptr;
    const SongFacts facts = d.engine->Facts();
    GstTagList* tags = gst_tag_list_new_empty();
    const auto add = [&](const char* tag, const std::string& value) {
        if (!value.empty()) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, tag, value.c_str(), nullptr);
    };
    add(GST_TAG_TITLE, TagText(facts.Title));
    add(GST_TAG_ARTIST, TagText(facts.Author));
    add(GST_TAG_COMMENT, TagText(facts.Comment));
    // A VTX song also names the program its music came from (as the album) and the tracker it was
    // written with (as the application), and may state its year.
    add(GST_TAG_ALBUM, TagText(facts.Program));
    add(GST_TAG_APPLICATION_NAME, TagText(facts.Tracker));
    if (facts.Year && *facts.Year >= 1 && *facts.Year <= 9999) {  // the years a date can hold
        GstDateTime* year = gst_date_time_new_y(static_cast<gint>(*facts.Year));
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DATE_TIME, year, nullptr);
        gst_date_time_unref(year);
    }
    const bool ym = facts.Kind != YmSongKind::Vtx && facts.Kind != YmSongKind::Psg;
    add(GST_TAG_AUDIO_CODEC, ym ? "YM (" + facts.Magic + ")" : facts.Format + " (" + ChipName(facts.StatedChip) + ")");
    if (facts.ArchiveMembers > 0) add(GST_TAG_CONTAINER_FORMAT, "LHA");
    const GstClockTime duration = Duration(d);
    if (GST_CLOCK_TIME_IS_VALID(duration))
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DURATION, duration, nullptr);
    return tags;
}

// ---- Base class operations ---------------------------------------------------------------

gboolean LoadFromBuffer(GstNonstreamAudioDecoder* dec, GstBuffer* source, guint, GstNonstreamAudioSubsongMode,
                        GstClockTime* initialPosition, GstNonstreamAudioOutputMode* initialMode, gint* initialLoops) {
    Decoder& d = Of(dec);
    GstMapInfo map;
    if (!gst_buffer_map(source, &map, GST_MAP_READ)) {
        PostError(dec, GST_STREAM_ERROR, GST_STREAM_ERROR_DECODE, "Could not read the song's data.");
        return FALSE;
    }
    d.song.assign(map.data, map.data + map.size);
    gst_buffer_unmap(source, &map);

    d.engine = std::make_unique<CYmEngine>();
    if (!d.engine->LoadSongFromMemory("song.ym", d.song.data(), d.song.size(), {.CompleteShortRegisterData = true}) ||
        d.engine->Facts().Frames == 0) {
        std::string reason = d.engine->LoadFailure();
        if (reason.empty()) reason = d.engine->IsLoaded() ? "the song has no frames" : "not a playable song";
        const bool refusedFormat = SniffContent(d.song.data(), d.song.size()) == ContentKind::UnplayedSong;
        d.engine.reset();
        PostError(dec, GST_STREAM_ERROR, refusedFormat ? GST_STREAM_ERROR_CODEC_NOT_FOUND : GST_STREAM_ERROR_DECODE,
                  RefusalMessage(reason));
        return FALSE;
    }
    if (!ChooseOutput(dec, d)) {
        d.engine.reset();
        PostError(dec, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, NoFormatFits);
        return FALSE;
    }
    if (*initialLoops != 0) d.loops = *initialLoops;
    Configure(d);
    d.followDownstream = true;
    *initialMode = GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
    *initialLoops = d.loops;
    if (GST_CLOCK_TIME_IS_VALID(*initialPosition) && *initialPosition > 0) {
        d.engine->Seek(gst_util_uint64_scale(*initialPosition, d.rate, GST_SECOND));
        *initialPosition = SamplesToTime(d.engine->Position(), d.rate);
    }
    return TRUE;
}

// Widens the engine's 24-bit values (three bytes, little-endian) to S32LE or F32LE.
void Widen24(const std::uint8_t* from, std::size_t values, GstAudioFormat format, std::uint8_t* to) {
    for (std::size_t i = 0; i < values; ++i, from += 3, to += 4) {
        const std::int32_t v =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(from[0]) << 8 | static_cast<std::uint32_t>(from[1]) << 16 |
                                      static_cast<std::uint32_t>(from[2]) << 24) >> 8;
        if (format == GST_AUDIO_FORMAT_S32LE) {
            const std::uint32_t w = static_cast<std::uint32_t>(v) << 8;
            std::memcpy(to, &w, 4);
        } else {
            const float f = static_cast<float>(v) / 8388608.0f;
            std::memcpy(to, &f, 4);
        }
    }
}

// Widens the engine's 16-bit values to S32LE or F32LE (the exact mode renders 16 bits).
void Widen16(const std::uint8_t* from, std::size_t values, GstAudioFormat format, std::uint8_t* to) {
    for (std::size_t i = 0; i < values; ++i, from += 2, to += 4) {
        std::int16_t v;
        std::memcpy(&v, from, 2);
        if (format == GST_AUDIO_FORMAT_S32LE) {
            const std::uint32_t w = static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << 16;
            std::memcpy(to, &w, 4);
        } else {
            const float f = static_cast<float>(v) / 32768.0f;
            std::memcpy(to, &f, 4);
        }
    }
}

// Where the segment of the last seek ends, in samples: its stop, or the song's end.
std::uint64_t SegmentEnd(const GstNonstreamAudioDecoder* dec, const Decoder& d) {
    const GstSegment& segment = dec->cur_segment;
    if (segment.format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(segment.stop)) return UINT64_MAX;
    return gst_util_uint64_scale_ceil(segment.stop, d.rate, GST_SECOND);
}

// The output has reached the end of its segment. After a segment seek that is not the end: the
// segment is reported done (downstream and on the bus) and the output waits, without a buffer
// of sound, for the player's next seek, which makes a loop without a gap. Otherwise it ends.
gboolean EndOfSegment(GstNonstreamAudioDecoder* dec, Decoder& d, GstBuffer** buffer, guint* numSamples) {
    if (!(dec->cur_segment.flags & GST_SEGMENT_FLAG_SEGMENT)) return FALSE;
    const auto at = static_cast<gint64>(SamplesToTime(d.engine->Position(), d.rate));
    // The task is paused before the player hears of the end, so that its next seek, which starts
    // the task again, cannot come first.
    gst_pad_pause_task(dec->srcpad);
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
    gst_pad_push_event(dec->srcpad, gst_event_new_segment_done(GST_FORMAT_TIME, at));
    gst_element_post_message(GST_ELEMENT(dec), gst_message_new_segment_done(GST_OBJECT(dec), GST_FORMAT_TIME, at));
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    *buffer = gst_buffer_new();
    *numSamples = 0;
    return TRUE;
}

gboolean Decode(GstNonstreamAudioDecoder* dec, GstBuffer** buffer, guint* numSamples) {
    Decoder& d = Of(dec);
    if (!d.engine) return FALSE;
    // Downstream is known for certain only once linked: decodebin links the pad after the format
    // is first set, and a caps filter behind it may ask for another.
    if (d.followDownstream || gst_pad_check_reconfigure(dec->srcpad)) {
        d.followDownstream = false;
        if (!FollowDownstream(dec, d)) {
            PostError(dec, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION, NoFormatFits);
            return FALSE;
        }
    }
    const std::uint64_t end = SegmentEnd(dec, d), at = d.engine->Position();
    if (d.engine->HasEnded() || at >= end) return EndOfSegment(dec, d, buffer, numSamples);
    const std::size_t engineValueBytes = EngineBits(d) / 8u;
    const std::size_t outValueBytes = d.format == GST_AUDIO_FORMAT_S16LE ? 2 : 4;
    const std::size_t values = static_cast<std::size_t>(std::min<std::uint64_t>(SamplesPerBuffer, end - at)) * d.channels;

    GstBuffer* out = gst_nonstream_audio_decoder_allocate_output_buffer(dec, values * outValueBytes);
    if (!out) return FALSE;
    GstMapInfo map;
    if (!gst_buffer_map(out, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(out);
        return FALSE;
    }
    std::size_t got = 0;  // values
    if (engineValueBytes == outValueBytes) {
        got = d.engine->RenderInto({map.data, values * outValueBytes}) / engineValueBytes;
    } else {
        d.rendered.resize(values * engineValueBytes);
        got = d.engine->RenderInto(d.rendered) / engineValueBytes;
        (engineValueBytes == 3 ? Widen24 : Widen16)(d.rendered.data(), got, d.format, map.data);
    }
    gst_buffer_unmap(out, &map);
    if (got == 0) {
        gst_buffer_unref(out);
        return EndOfSegment(dec, d, buffer, numSamples);
    }
    gst_buffer_set_size(out, static_cast<gssize>(got * outValueBytes));
    *buffer = out;
    *numSamples = static_cast<guint>(got / d.channels);
    return TRUE;
}

gboolean Seek(GstNonstreamAudioDecoder* dec, GstClockTime* position) {
    Decoder& d = Of(dec);
    if (!d.engine) return FALSE;
    if (!d.engine->Seek(gst_util_uint64_scale(*position, d.rate, GST_SECOND))) return FALSE;
    *position = SamplesToTime(d.engine->Position(), d.rate);
    return TRUE;
}

GstClockTime Tell(GstNonstreamAudioDecoder* dec) {
    Decoder& d = Of(dec);
    return d.engine ? SamplesToTime(d.engine->Position(), d.rate) : GST_CLOCK_TIME_NONE;
}

// Loops are set while playing too: the plan is made again and the song put back where it was.
gboolean SetNumLoops(GstNonstreamAudioDecoder* dec, gint loops) {
    Decoder& d = Of(dec);
    d.loops = loops < 0 ? -1 : loops;
    if (d.engine) {
        const std::uint64_t at = d.engine->Position();
        Configure(d);
        d.engine->Seek(at);
    }
    return TRUE;
}

gint GetNumLoops(GstNonstreamAudioDecoder* dec) { return Of(dec).loops; }

guint SupportedOutputModes(GstNonstreamAudioDecoder*) { return 1u << GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY; }

gboolean SetOutputMode(GstNonstreamAudioDecoder*, GstNonstreamAudioOutputMode mode, GstClockTime* position) {
    *position = GST_CLOCK_TIME_NONE;
    return mode == GST_NONSTREAM_AUDIO_OUTPUT_MODE_STEADY;
}

GstClockTime SubsongDuration(GstNonstreamAudioDecoder* dec, guint) { return Duration(Of(dec)); }

gboolean Negotiate(GstNonstreamAudioDecoder* dec) {
    Decoder& d = Of(dec);
    if (d.engine) FollowDownstream(dec, d);
    return GST_NONSTREAM_AUDIO_DECODER_CLASS(ym_dec_parent_class)->negotiate(dec);
}

// ---- Properties --------------------------------------------------------------------------

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    auto* dec = GST_NONSTREAM_AUDIO_DECODER(object);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    Decoder& d = Of(object);
    switch (id) {
    case PropExact:
        // The mode decides the rate, which is settled when the song is loaded.
        if (!d.engine) d.exact = g_value_get_boolean(value);
        break;
    case PropStereoLayout:
        d.layout = g_value_get_uint(value);
        if (d.engine) d.engine->SetStereoLayout(static_cast<std::uint8_t>(*d.layout));
        break;
    case PropVoiceMask:
        d.voices = g_value_get_uint(value);
        if (d.engine) d.engine->SetVoiceMask(d.voices);
        break;
    case PropChip:
        d.chip = g_value_get_enum(value);
        if (d.engine) d.engine->SetChip(ChipOf(d.chip));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        break;
    }
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    auto* dec = GST_NONSTREAM_AUDIO_DECODER(object);
    GST_NONSTREAM_AUDIO_DECODER_LOCK_MUTEX(dec);
    const Decoder& d = Of(object);
    switch (id) {
    case PropExact:
        g_value_set_boolean(value, d.exact);
        break;
    case PropStereoLayout:
        g_value_set_uint(value, LayoutOf(d));
        break;
    case PropVoiceMask:
        g_value_set_uint(value, d.voices);
        break;
    case PropChip:
        g_value_set_enum(value, d.chip);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        break;
    }
    GST_NONSTREAM_AUDIO_DECODER_UNLOCK_MUTEX(dec);
}

void Finalize(GObject* object) {
    delete reinterpret_cast<YmDec*>(object)->d;
    G_OBJECT_CLASS(ym_dec_parent_class)->finalize(object);
}

void ym_dec_init(YmDec* self) { self->d = new Decoder; }

void InstallProperties(GObjectClass* object) {
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, PropExact,
        g_param_spec_boolean("exact", "Exact output",
                             "Render as the chip's levels averaged over each sample at 44,100 Hz, as the About window "
                             "plays it, instead of band-limited at the rate downstream asks (set before the song loads)",
                             FALSE, flags));
    g_object_class_install_property(
        object, PropStereoLayout,
        g_param_spec_uint("stereo-layout", "Stereo layout",
                          "Where voices A, B and C sound: 0 all centre; 1 A left, B centre, C right; 2 A left, B right, "
                          "C centre; 3 A centre, B left, C right; 4 A right, B left, C centre; 5 A centre, B right, C "
                          "left; 6 A right, B centre, C left. Unless set, a VTX song plays in the layout it states",
                          0, MaxLayout, DefaultLayout, flags));
    g_object_class_install_property(
        object, PropVoiceMask,
        g_param_spec_uint("voice-mask", "Voices heard",
                          "The voices heard: bit 0 for A, 1 for B, 2 for C; the chip plays the others on unheard", 0,
                          AllVoices, AllVoices, flags));
    g_object_class_install_property(
        object, PropChip,
        g_param_spec_enum("chip", "Chip", "The chip whose output levels play: the song's own, or one named",
                          ChipChoiceType(), ChipOfSong, flags));
}

void ym_dec_class_init(YmDecClass* klass) {
    GST_DEBUG_CATEGORY_INIT(ymdec_debug, "ymdec", 0, "YM, VTX and PSG song decoder");
    auto* object = G_OBJECT_CLASS(klass);
    auto* element = GST_ELEMENT_CLASS(klass);
    auto* base = GST_NONSTREAM_AUDIO_DECODER_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    InstallProperties(object);

    GstCaps* sink = gst_caps_from_string(SongCapsList);
    gst_element_class_add_pad_template(
        element, gst_pad_template_new(GST_NONSTREAM_AUDIO_DECODER_SINK_NAME, GST_PAD_SINK, GST_PAD_ALWAYS, sink));
    gst_caps_unref(sink);
    GstCaps* src = gst_caps_from_string(
        "audio/x-raw, format = (string) { S16LE, S32LE, F32LE }, layout = (string) interleaved, "
        "rate = (int) [ 8000, 192000 ], channels = (int) [ 1, 2 ]");
    gst_element_class_add_pad_template(
        element, gst_pad_template_new(GST_NONSTREAM_AUDIO_DECODER_SRC_NAME, GST_PAD_SRC, GST_PAD_ALWAYS, src));
    gst_caps_unref(src);
    gst_element_class_set_static_metadata(element, "YM, VTX and PSG song decoder", "Codec/Decoder/Audio",
                                          "Plays chip-music songs of the AY-3-8910/YM2149 sound chip through an "
                                          "emulation of it: YM (YM2!, YM3!, YM3b, YM5!, YM6!), VTX and PSG songs, raw "
                                          "or packed in LHA archives",
                                          "Veltrax Matrix Calculator developers");

    base->load_from_buffer = LoadFromBuffer;
    base->get_main_tags = MainTags;
    base->seek = Seek;
    base->tell = Tell;
    base->set_num_loops = SetNumLoops;
    base->get_num_loops = GetNumLoops;
    base->get_supported_output_modes = SupportedOutputModes;
    base->set_output_mode = SetOutputMode;
    base->get_subsong_duration = SubsongDuration;
    base->decode = Decode;
    base->negotiate = Negotiate;
}

}  // namespace

std::string RefusalMessage(const std::string& reason) {
    std::string text = "This song cannot be played: " + reason;
    if (std::string_view(".!?").find(text.back()) == std::string_view::npos) text += '.';
    return text;
}

GType YmDecGetType() { return ym_dec_get_type(); }

gboolean RegisterDecoder(GstPlugin* plugin) {
    return gst_element_register(plugin, "ymdec", GST_RANK_PRIMARY, ym_dec_get_type());
}

}  // namespace ymgst
