#include "platform/gtk/webext/recorder_drain.h"

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace quovan::gtk::webext {
namespace {

using namespace std::chrono_literals;

// The engine's own wait for the end is about 2 seconds; a drain takes some tens of milliseconds.
// Past this limit the engine's stop goes on as it would have, flush and all.
constexpr auto kDrainLimit = 5s;

// Set by the probe on the sink's pad when the end arrives: every buffer before it has been
// handed to the engine by then (the sink renders them in order, on the same thread).
struct SinkEnd {
    std::mutex lock;
    std::condition_variable arrived;
    bool ended = false;
};

void freeSinkEnd(gpointer data) {
    delete static_cast<std::shared_ptr<SinkEnd>*>(data);
}

GstPadProbeReturn onSinkEvent(GstPad*, GstPadProbeInfo* info, gpointer data) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS) return GST_PAD_PROBE_OK;
    auto& end = *static_cast<std::shared_ptr<SinkEnd>*>(data);
    {
        std::lock_guard<std::mutex> hold(end->lock);
        end->ended = true;
    }
    end->arrived.notify_all();
    return GST_PAD_PROBE_REMOVE;  // the event itself goes on to the sink
}

bool madeBy(GstElement* element, std::string_view factoryName) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr &&
           factoryName == gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
}

// Every element inside `bin`, at any depth, with a reference each.
std::vector<GstElement*> elementsOf(GstBin* bin) {
    std::vector<GstElement*> found;
    GstIterator* it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
            case GST_ITERATOR_OK:
                found.push_back(GST_ELEMENT(g_value_dup_object(&item)));
                g_value_reset(&item);
                break;
            case GST_ITERATOR_RESYNC:
                for (GstElement* element : found) gst_object_unref(element);
                found.clear();
                gst_iterator_resync(it);
                break;
            default:
                more = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// Ends the recorder's sources and waits, with a limit, until the end has reached its sink.
// True when everything the sources gave is at the sink.
bool drain(GstElement* recorder) {
    if (GST_STATE(recorder) != GST_STATE_PLAYING) return false;
    const std::vector<GstElement*> elements = elementsOf(GST_BIN(recorder));
    std::vector<GstElement*> sources;
    GstElement* sink = nullptr;
    for (GstElement* element : elements) {
        if (madeBy(element, "appsrc")) sources.push_back(element);
        if (madeBy(element, "appsink") && sink == nullptr) sink = element;
    }
    bool drained = false;
    if (sink != nullptr && !sources.empty()) {
        gboolean sinkEnded = FALSE;
        g_object_get(sink, "eos", &sinkEnded, nullptr);
        auto end = std::make_shared<SinkEnd>();
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink"); pad != nullptr && !sinkEnded) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onSinkEvent,
                              new std::shared_ptr<SinkEnd>(end), freeSinkEnd);
            gst_object_unref(pad);
            // Queued behind what each source holds, so nothing it was given is dropped.
            for (GstElement* source : sources) {
                GstFlowReturn flow = GST_FLOW_OK;
                g_signal_emit_by_name(source, "end-of-stream", &flow);
            }
            std::unique_lock<std::mutex> hold(end->lock);
            drained = end->arrived.wait_for(hold, kDrainLimit, [&] { return end->ended; });
        } else {
            if (pad != nullptr) gst_object_unref(pad);
            drained = sinkEnded;
        }
    }
    for (GstElement* element : elements) gst_object_unref(element);
    return drained;
}

GQuark drainedQuark() {
    static const GQuark quark = g_quark_from_static_string("quovan-recorder-drained");
    return quark;
}

using SendEvent = gboolean (*)(GstElement*, GstEvent*);
SendEvent engineSendEvent = nullptr;

// The recorder's pipeline is stopped by a flush sent to the whole pipeline, then its end: the
// flush waits for the drain, and once drained neither flush event is passed on.
gboolean sendEvent(GstElement* recorder, GstEvent* event) {
    const GstEventType type = GST_EVENT_TYPE(event);
    if (type == GST_EVENT_FLUSH_START && drain(recorder)) {
        g_object_set_qdata(G_OBJECT(recorder), drainedQuark(), GINT_TO_POINTER(1));
    }
    if ((type == GST_EVENT_FLUSH_START || type == GST_EVENT_FLUSH_STOP) &&
        g_object_get_qdata(G_OBJECT(recorder), drainedQuark()) != nullptr) {
        gst_event_unref(event);
        return TRUE;
    }
    return engineSendEvent(recorder, event);
}

// The engine builds each recorder on GStreamer's uritranscodebin and nothing else in the page's
// process uses it, so the hook is that element's own: its handling of events sent to it.
bool hookRecorderPipeline() {
    static std::atomic<bool> hooked{false};
    if (hooked.load()) return true;
    if (!gst_is_initialized()) return false;
    GstElementFactory* factory = gst_element_factory_find("uritranscodebin");
    if (factory == nullptr) return false;
    auto* loaded = GST_ELEMENT_FACTORY(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory)));
    gst_object_unref(factory);
    if (loaded == nullptr) return false;
    const GType type = gst_element_factory_get_element_type(loaded);
    // Both kept for the life of the process, as GStreamer keeps its plugins.
    auto* elementClass = type != 0 ? GST_ELEMENT_CLASS(g_type_class_ref(type)) : nullptr;
    if (elementClass == nullptr || elementClass->send_event == nullptr) return false;
    engineSendEvent = elementClass->send_event;
    elementClass->send_event = sendEvent;
    hooked.store(true);
    return true;
}

void prepareStop(gpointer) {
    hookRecorderPipeline();
}

// MediaRecorder.prototype.stop first asks for the hook (cheap once it is in), then stops as the
// engine does; the function stays in the closure, out of the page's reach.
constexpr const char* kStopWrapper = R"(((prepare) => {
if (typeof MediaRecorder !== 'function') return;
const prototype = MediaRecorder.prototype;
const stop = Object.getOwnPropertyDescriptor(prototype, 'stop');
if (!stop || typeof stop.value !== 'function') return;
const engineStop = stop.value;
const apply = Reflect.apply;
stop.value = {
  stop(...args) {
    prepare();
    return apply(engineStop, this, args);
  },
}.stop;
Object.defineProperty(prototype, 'stop', stop);
})
)";

}  // namespace

void drainRecordersAtStop(WebKitScriptWorld* world, WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* wrapper = jsc_context_evaluate(context, kStopWrapper, -1);
    if (wrapper != nullptr && jsc_value_is_function(wrapper)) {
        JSCValue* prepare = jsc_value_new_function(context, "prepare", G_CALLBACK(prepareStop),
                                                   nullptr, nullptr, G_TYPE_NONE, 0);
        JSCValue* result = jsc_value_function_call(wrapper, JSC_TYPE_VALUE, prepare, G_TYPE_NONE);
        if (result != nullptr) g_object_unref(result);
        g_object_unref(prepare);
    }
    if (wrapper != nullptr) g_object_unref(wrapper);
    jsc_context_clear_exception(context);
    g_object_unref(context);
}

}  // namespace quovan::gtk::webext
