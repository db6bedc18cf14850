// The web-process half of the command bridge. The UI process cannot tell which frame sent a script
// message, so this extension defines __vlCommand(requestJson, callback) in every document and sends
// each request to the UI process together with the URI of the frame it was called in and the URI of
// that frame's top-level document. The UI process decides; this side only carries.

#include <webkit2/webkit-web-extension.h>

#include "../bridge_protocol.h"
#include "gobject_ptr.h"
#include "heap_policy.h"

namespace {

// What a document's function needs to know about where it lives. Weak references: a frame or page
// can go away while its script still holds the function.
struct FrameTarget {
  GWeakRef page;
  GWeakRef frame;
};

void freeTarget(gpointer data) {
  auto* target = static_cast<FrameTarget*>(data);
  g_weak_ref_clear(&target->page);
  g_weak_ref_clear(&target->frame);
  delete target;
}

void deliverReply(GObject* source, GAsyncResult* result, gpointer data) {
  // The reference taken when the command was sent.
  vl::GObjectPtr<JSCValue> callback(static_cast<JSCValue*>(data));
  vl::GObjectPtr<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
  const char* text = "{\"ok\":false,\"error\":\"the host did not answer\"}";
  GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING))
    text = g_variant_get_string(params, nullptr);
  if (jsc_value_is_function(callback.get())) {
    vl::GObjectPtr<JSCValue> ignored(
        jsc_value_function_call(callback.get(), G_TYPE_STRING, text, G_TYPE_NONE));
  }
}

void postCommand(JSCValue* request, JSCValue* callback, gpointer data) {
  auto* target = static_cast<FrameTarget*>(data);
  vl::GObjectPtr<WebKitWebPage> page(static_cast<WebKitWebPage*>(g_weak_ref_get(&target->page)));
  vl::GObjectPtr<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(&target->frame)));
  if (!page || !frame || !jsc_value_is_string(request)) return;
  vl::GCharPtr text(jsc_value_to_string(request));
  const char* frameUri = webkit_frame_get_uri(frame.get());
  const char* topUri = webkit_web_page_get_uri(page.get());
  GVariant* params =
      g_variant_new(vl::bridge::kCommandParams, frameUri ? frameUri : "", topUri ? topUri : "", text.get());
  // The message is floating: sending it takes it.
  WebKitUserMessage* message = webkit_user_message_new(vl::bridge::kCommandMessage, params);
  webkit_web_page_send_message_to_view(page.get(), message, nullptr, deliverReply, g_object_ref(callback));
}

void defineInFrame(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer /*userData*/) {
  vl::GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  auto* target = new FrameTarget;
  g_weak_ref_init(&target->page, page);
  g_weak_ref_init(&target->frame, frame);
  vl::GObjectPtr<JSCValue> function(jsc_value_new_function(context.get(), vl::bridge::kScriptFunction,
                                                           G_CALLBACK(postCommand), target, freeTarget,
                                                           G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  vl::GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
  jsc_value_object_set_property(global.get(), vl::bridge::kScriptFunction, function.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* /*extension*/) {
  // The extension is loaded before the first page, so the setting covers all of its painting.
  if (!vl::bridge::returnLargeBlocksOnFree()) g_warning("the web process's heap keeps freed large blocks");
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(defineInFrame),
                   nullptr);
}
