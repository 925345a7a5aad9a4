// Runs in WebKit's web process. For each message name the app listens to, every frame gets
// window.webkit.messageHandlers.<name>.postMessage(body); each post reaches the app together with
// the frame it really came from, which the page cannot forge. It also tells the app where each
// activated link goes, answers the page's notification permission questions, and makes the page's
// recordings keep their ending (recorder_drain.h).

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "platform/gtk/webext/recorder_drain.h"
#include "platform/gtk/webext/sender_channel.h"

namespace {

std::vector<std::string>& messageNames() {
    static std::vector<std::string> names;
    return names;
}

// Owned by the page's function; weak, so a post after its frame is gone does nothing.
struct Sender {
    GWeakRef page;
    GWeakRef frame;
    std::string name;
};

void freeSender(gpointer data) {
    auto* sender = static_cast<Sender*>(data);
    g_weak_ref_clear(&sender->page);
    g_weak_ref_clear(&sender->frame);
    delete sender;
}

void post(GPtrArray* args, gpointer data) {
    auto* sender = static_cast<Sender*>(data);
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&sender->page));
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&sender->frame));
    if (page != nullptr && frame != nullptr) {
        std::string body = "null";
        if (args->len > 0) {
            auto* value = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
            if (!jsc_value_is_undefined(value)) {
                if (gchar* json = jsc_value_to_json(value, 0)) {
                    body = json;
                    g_free(json);
                }
                // A value without a JSON form must not leave an exception behind in the page.
                jsc_context_clear_exception(jsc_value_get_context(value));
            }
        }
        const char* uri = webkit_frame_get_uri(frame);
        GVariant* parameters = g_variant_new(
            quovan::gtk::webext::kScriptMessageFormat, sender->name.c_str(),
            gboolean(webkit_frame_is_main_frame(frame)), uri ? uri : "", body.c_str());
        webkit_web_page_send_message_to_view(
            page, webkit_user_message_new(quovan::gtk::webext::kScriptMessage, parameters), nullptr,
            nullptr, nullptr);
    }
    if (page != nullptr) g_object_unref(page);
    if (frame != nullptr) g_object_unref(frame);
}

// The object at `name` of `parent`, made when missing.
JSCValue* child(JSCContext* context, JSCValue* parent, const char* name) {
    JSCValue* value = jsc_value_object_get_property(parent, name);
    if (value != nullptr && jsc_value_is_object(value)) return value;
    if (value != nullptr) g_object_unref(value);
    JSCValue* made = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_define_property_data(parent, name, JSC_VALUE_PROPERTY_ENUMERABLE, made);
    return made;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* global = jsc_context_get_global_object(context);
    JSCValue* webkit = child(context, global, "webkit");
    JSCValue* handlers = child(context, webkit, "messageHandlers");
    for (const auto& name : messageNames()) {
        auto* sender = new Sender{};
        g_weak_ref_init(&sender->page, page);
        g_weak_ref_init(&sender->frame, frame);
        sender->name = name;
        JSCValue* handler = jsc_value_new_object(context, nullptr, nullptr);
        JSCValue* function = jsc_value_new_function_variadic(
            context, "postMessage", G_CALLBACK(post), sender, freeSender, G_TYPE_NONE);
        jsc_value_object_define_property_data(handler, "postMessage", JSC_VALUE_PROPERTY_ENUMERABLE,
                                              function);
        // Fixed for the life of the document: a script cannot put its own function in its place.
        jsc_value_object_define_property_data(handlers, name.c_str(), JSC_VALUE_PROPERTY_ENUMERABLE,
                                              handler);
        g_object_unref(function);
        g_object_unref(handler);
    }
    g_object_unref(handlers);
    g_object_unref(webkit);
    g_object_unref(global);
    g_object_unref(context);
}

// An isolated world of our own: the page's scripts cannot see or remove what runs in it.
WebKitScriptWorld* ownWorld() {
    static WebKitScriptWorld* world = webkit_script_world_new_with_name("quovan-hub");
    return world;
}

// What a frame's link watch needs: the page to tell, and the frame the link was activated in.
struct LinkWatch {
    GWeakRef page;
    GWeakRef frame;
};

bool equalsIgnoringAsciiCase(const char* a, const char* lowerB) {
    return g_ascii_strcasecmp(a, lowerB) == 0;
}

// The name of `frame`'s window, read in our own world of that frame: page script could not read
// another origin's name, but the name is the same in every world of its own frame.
std::string frameName(WebKitFrame* frame) {
    std::string name;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, ownWorld());
    if (JSCValue* value = jsc_context_evaluate(context, "window.name", -1)) {
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            name = text;
            g_free(text);
        }
        g_object_unref(value);
    }
    jsc_context_clear_exception(context);
    g_object_unref(context);
    return name;
}

// Whether the link's target, resolved as WebKit resolves it from the activating frame, is the
// main frame. A name is looked up from the activating frame first, then from the top; a name no
// frame bears makes WebKit ask for a new window, where the frame plays no part.
bool targetsMainFrame(WebKitWebPage* page, WebKitFrame* frame, const char* target,
                      bool parentIsMain) {
    const bool inMain = webkit_frame_is_main_frame(frame);
    if (*target == '\0' || equalsIgnoringAsciiCase(target, "_self")) return inMain;
    if (equalsIgnoringAsciiCase(target, "_top")) return true;
    if (equalsIgnoringAsciiCase(target, "_parent")) return inMain || parentIsMain;
    if (equalsIgnoringAsciiCase(target, "_blank")) return false;
    if (frameName(frame) == target) return inMain;
    // Deprecated for pages whose main frame runs in another process; then its name cannot be
    // read here, and the main frame is assumed.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* mainFrame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return mainFrame == nullptr || frameName(mainFrame) == target;
}

void noteLink(GPtrArray* args, gpointer data) {
    auto* watch = static_cast<LinkWatch*>(data);
    if (args->len < 4) return;
    auto* url = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
    auto* target = static_cast<JSCValue*>(g_ptr_array_index(args, 1));
    const bool download = jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 2)));
    const bool parentIsMain =
        jsc_value_to_boolean(static_cast<JSCValue*>(g_ptr_array_index(args, 3)));
    if (!jsc_value_is_string(url) || !jsc_value_is_string(target)) return;
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&watch->page));
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&watch->frame));
    if (page != nullptr && frame != nullptr) {
        gchar* urlText = jsc_value_to_string(url);
        gchar* targetText = jsc_value_to_string(target);
        const bool main = targetsMainFrame(page, frame, targetText, parentIsMain);
        webkit_web_page_send_message_to_view(
            page,
            webkit_user_message_new(quovan::gtk::webext::kLinkNote,
                                    g_variant_new(quovan::gtk::webext::kLinkNoteFormat, urlText,
                                                  gboolean(main), gboolean(download))),
            nullptr, nullptr, nullptr);
        g_free(targetText);
        g_free(urlText);
    }
    if (page != nullptr) g_object_unref(page);
    if (frame != nullptr) g_object_unref(frame);
}

void freeLinkWatch(gpointer data) {
    auto* watch = static_cast<LinkWatch*>(data);
    g_weak_ref_clear(&watch->page);
    g_weak_ref_clear(&watch->frame);
    delete watch;
}

// Every link activation is told to the app before the link navigates: listeners run before the
// link's default action, and ours is added before any page script can add one of its own. The link
// is the first in the event's composed path, as WebKit follows the innermost: `event.target` is
// only the host of a web component's shadow root here, never the link inside it. An SVG link's
// href and target are animated strings whose current values WebKit follows, the href resolved
// against the document's base URL. The target is the link's own, else the document's
// <base target>, as WebKit takes it.
constexpr const char* kLinkWatch = R"((() => {
const HTML = 'http://www.w3.org/1999/xhtml';
const SVG = 'http://www.w3.org/2000/svg';
const XLINK = 'http://www.w3.org/1999/xlink';
const isLink = (node) => {
  if (!(node instanceof Element)) return false;
  if (node.namespaceURI === HTML) {
    return (node.localName === 'a' || node.localName === 'area') && node.hasAttribute('href');
  }
  return node.namespaceURI === SVG && node.localName === 'a' &&
    (node.hasAttribute('href') || node.hasAttributeNS(XLINK, 'href'));
};
const trimAscii = (text) => text.replace(/^[\t\n\f\r ]+|[\t\n\f\r ]+$/g, '');
const linkActivated = (event) => {
  const link = event.composedPath().find(isLink);
  if (!link) return;
  let url;
  let name;
  if (link.namespaceURI === SVG) {
    try {
      url = new URL(trimAscii(link.href.animVal), link.baseURI).href;
    } catch {
      return;
    }
    name = link.target.animVal;
    if (name === '' && link.getAttributeNS(XLINK, 'show') === 'new') name = '_blank';
  } else {
    url = link.href;
    name = link.getAttribute('target') || '';
  }
  if (name === '') {
    const base = document.querySelector('base[target]');
    if (base) name = base.getAttribute('target') || '';
  }
  const download = link.namespaceURI === HTML && link.hasAttribute('download');
  quovanNoteLink(url, name, download, window.parent === window.top);
};
addEventListener('click', linkActivated, true);
addEventListener('auxclick', linkActivated, true);
})();
)";

void onOwnWorldCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                       gpointer) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* watch = new LinkWatch;
    g_weak_ref_init(&watch->page, page);
    g_weak_ref_init(&watch->frame, frame);
    JSCValue* note = jsc_value_new_function_variadic(
        context, "quovanNoteLink", G_CALLBACK(noteLink), watch, freeLinkWatch, G_TYPE_NONE);
    jsc_context_set_value(context, "quovanNoteLink", note);
    g_object_unref(note);
    JSCValue* result = jsc_context_evaluate(context, kLinkWatch, -1);
    if (result != nullptr) g_object_unref(result);
    g_object_unref(context);
}

// The page's main frame, as its page world was last set up; held weakly on the page.
constexpr const char* kMainFrameKey = "quovan-main-frame";

void freeWeakRef(gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(ref);
    delete ref;
}

// Notification.requestPermission() answered from the permission already decided for the frame's
// origin, as the page would be told had the user decided it: the engine itself answers "denied"
// to a question asked without the user's gesture, and with one asks the app again, whose refusal
// would then stand for the rest of the run, also for an origin the app allowed at start. Only an
// undecided origin's question goes on to the engine (and to the app, which refuses it). Both the
// promise and the older callback are answered; the callback first, as the engine does.
constexpr const char* kNotificationAnswer = R"((() => {
if (typeof Notification !== 'function') return;
const notification = Notification;
const request = Object.getOwnPropertyDescriptor(notification, 'requestPermission');
if (!request || typeof request.value !== 'function') return;
const ask = request.value;
const apply = Reflect.apply;
const settled = Promise.resolve.bind(Promise);
const later = queueMicrotask;
request.value = {
  requestPermission(...args) {
    // A value the engine computes when read: no getter to keep.
    const known = notification.permission;
    const callback = args[0];
    if ((known !== 'granted' && known !== 'denied') ||
        (callback !== undefined && typeof callback !== 'function')) {
      return apply(ask, notification, args);
    }
    if (callback !== undefined) later(() => callback(known));
    return settled(known);
  },
}.requestPermission;
Object.defineProperty(notification, 'requestPermission', request);
})();
)";

// Installed in the page's own world of every frame, before any of the page's scripts runs.
void answerNotificationQuestions(WebKitScriptWorld* world, WebKitFrame* frame) {
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* result = jsc_context_evaluate(context, kNotificationAnswer, -1);
    if (result != nullptr) g_object_unref(result);
    jsc_context_clear_exception(context);
    g_object_unref(context);
}

void onPageWorldCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                        gpointer) {
    answerNotificationQuestions(world, frame);
    quovan::gtk::webext::drainRecordersAtStop(world, frame);
    if (!webkit_frame_is_main_frame(frame)) return;
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, frame);
    g_object_set_data_full(G_OBJECT(page), kMainFrameKey, ref, freeWeakRef);
}

// The app's scripts, evaluated in the main frame's page world as WebKit's own call would.
gboolean onPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    using quovan::gtk::webext::kEvaluate;
    if (g_strcmp0(webkit_user_message_get_name(message), kEvaluate) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters == nullptr ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE(quovan::gtk::webext::kEvaluateFormat))) {
        return FALSE;
    }
    const gchar* script = nullptr;
    g_variant_get(parameters, "(&s)", &script);
    gchar* text = nullptr;
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(page), kMainFrameKey));
    if (auto* frame = ref != nullptr ? static_cast<WebKitFrame*>(g_weak_ref_get(ref)) : nullptr) {
        JSCContext* context = webkit_frame_get_js_context(frame);
        JSCValue* value = jsc_context_evaluate(context, script, -1);
        if (value != nullptr && jsc_value_is_string(value)) text = jsc_value_to_string(value);
        // A script that threw leaves nothing behind in the page.
        jsc_context_clear_exception(context);
        if (value != nullptr) g_object_unref(value);
        g_object_unref(context);
        g_object_unref(frame);
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new(
                     kEvaluate, g_variant_new(quovan::gtk::webext::kEvaluateReplyFormat, text)));
    g_free(text);
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(onPageMessage), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onPageWorldCleared), nullptr);
    g_signal_connect(ownWorld(), "window-object-cleared", G_CALLBACK(onOwnWorldCleared), nullptr);
    // The app passes the names it listens to as a string array.
    auto* data = const_cast<GVariant*>(userData);
    if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING_ARRAY)) return;
    gsize count = 0;
    const gchar** names = g_variant_get_strv(data, &count);
    for (gsize i = 0; i < count; ++i) messageNames().emplace_back(names[i]);
    g_free(names);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onWindowObjectCleared), nullptr);
}
