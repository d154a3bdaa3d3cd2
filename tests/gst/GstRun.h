#pragma once
// Running GStreamer pipelines in the test program: the plugin registered in the process itself
// (so that a sanitizer build tests its own code), a private registry, and a pipeline run to its
// end collecting what reaches the sink, the messages and the tags.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "gst/Plugin.h"

namespace gsttest {

using Bytes = std::vector<std::uint8_t>;

// What a pipeline gave: the bytes its sink "out" rendered, the first error (message and debug
// text), the tags that came by, and whether a segment seek ended with SEGMENT_DONE.
struct Result {
    Bytes Data;
    std::string Error;
    std::string ErrorDebug;
    std::map<std::string, std::string> Tags;
    bool SegmentDone = false;
    bool Eos = false;
};

inline void AddTags(const GstTagList* list, std::map<std::string, std::string>& into) {
    gst_tag_list_foreach(
        list,
        [](const GstTagList* l, const gchar* tag, gpointer user) {
            auto& out = *static_cast<std::map<std::string, std::string>*>(user);
            const GValue* value = gst_tag_list_get_value_index(l, tag, 0);
            if (G_VALUE_HOLDS_STRING(value)) {
                out[tag] = g_value_get_string(value);
            } else {
                gchar* text = gst_value_serialize(value);
                out[tag] = text ? text : "";
                g_free(text);
            }
        },
        &into);
}

// A pipeline from a gst-launch description whose sink is a fakesink named "out".
class Pipeline {
public:
    explicit Pipeline(const std::string& description) {
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error) {
            ADD_FAILURE() << "cannot make the pipeline " << description << ": " << error->message;
            g_error_free(error);
        }
        if (!pipeline_) return;
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
        if (!sink) {
            ADD_FAILURE() << "no element named out in " << description;
            return;
        }
        g_object_set(sink, "signal-handoffs", TRUE, "sync", FALSE, nullptr);
        g_signal_connect(sink, "handoff", G_CALLBACK(&Pipeline::Handoff), this);
        gst_object_unref(sink);
    }
    ~Pipeline() {
        if (!pipeline_) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* Element() const { return pipeline_; }
    explicit operator bool() const { return pipeline_ != nullptr; }

    // To PAUSED and prerolled; false (with the error kept) when it fails.
    bool Preroll() {
        gst_element_set_state(pipeline_, GST_STATE_PAUSED);
        return Settle();
    }

    // Waits until a state change is complete (or failed); false on an error.
    bool Settle() {
        const GstStateChangeReturn r = gst_element_get_state(pipeline_, nullptr, nullptr, 20 * GST_SECOND);
        Drain(0);
        return r != GST_STATE_CHANGE_FAILURE && r != GST_STATE_CHANGE_ASYNC && result_.Error.empty();
    }

    // Plays until EOS, an error, or SEGMENT_DONE (when `untilSegmentDone`); at most `timeout`.
    Result Play(bool untilSegmentDone = false, GstClockTime timeout = 60 * GST_SECOND) {
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline_);
        const auto types = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_TAG |
                                                       GST_MESSAGE_SEGMENT_DONE);
        const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeout / GST_USECOND);
        for (;;) {
            const gint64 left = end - g_get_monotonic_time();
            if (left <= 0) {
                ADD_FAILURE() << "the pipeline did not end in time";
                break;
            }
            GstMessage* m = gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left) * GST_USECOND, types);
            if (!m) continue;
            const bool done = Take(m);
            gst_message_unref(m);
            if (done || (untilSegmentDone && result_.SegmentDone)) break;
        }
        gst_object_unref(bus);
        std::lock_guard lock(dataLock_);
        return result_;
    }

    // Forgets what was rendered so far (after a seek, say).
    void ClearData() {
        std::lock_guard lock(dataLock_);
        result_.Data.clear();
    }

    // Forgets that a segment ended, before a player's next segment seek.
    void ResetSegmentDone() { result_.SegmentDone = false; }

    const Result& Collected() const { return result_; }

private:
    // Takes one bus message into the result; true when it ends the run.
    bool Take(GstMessage* m) {
        switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_EOS:
            result_.Eos = true;
            return true;
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gchar* debug = nullptr;
            gst_message_parse_error(m, &error, &debug);
            if (result_.Error.empty()) {
                result_.Error = error ? error->message : "";
                result_.ErrorDebug = debug ? debug : "";
            }
            if (error) g_error_free(error);
            g_free(debug);
            return true;
        }
        case GST_MESSAGE_TAG: {
            GstTagList* tags = nullptr;
            gst_message_parse_tag(m, &tags);
            AddTags(tags, result_.Tags);
            gst_tag_list_unref(tags);
            return false;
        }
        case GST_MESSAGE_SEGMENT_DONE:
            result_.SegmentDone = true;
            return false;
        default:
            return false;
        }
    }

    // Takes the messages already on the bus.
    void Drain(GstClockTime wait) {
        GstBus* bus = gst_element_get_bus(pipeline_);
        const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_TAG);
        while (GstMessage* m = gst_bus_timed_pop_filtered(bus, wait, types)) {
            Take(m);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
    }

    static void Handoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer self) {
        auto* p = static_cast<Pipeline*>(self);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        std::lock_guard lock(p->dataLock_);
        p->result_.Data.insert(p->result_.Data.end(), map.data, map.data + map.size);
        gst_buffer_unmap(buffer, &map);
    }

    GstElement* pipeline_ = nullptr;
    std::mutex dataLock_;
    Result result_;
};

// Runs a pipeline from start to end.
inline Result RunToEnd(const std::string& description) {
    Pipeline p(description);
    if (!p) return {};
    return p.Play();
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A shell command's standard output.
inline Bytes CommandOutput(const std::string& command) {
    Bytes out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::uint8_t chunk[65536];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.insert(out.end(), chunk, chunk + n);
    ::pclose(pipe);
    return out;
}

// A path for a shell command line, and a file source for a pipeline description.
inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }
inline std::string FileSource(const std::filesystem::path& path) { return "filesrc location=\"" + path.string() + "\""; }

}  // namespace gsttest
