// The command channel: a script message handler with reply, one per window. A message is taken
// only while the window shows a document of the page scheme; its text is {"command", "args"}.
// Names beginning "plugin:" are shell operations, every other name goes to the command handler.
// Answers reach the page through the main loop.
#include <atomic>

#include "shell/schemes.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

struct ChannelData {
  Shell::Impl* impl;
  std::string label;
};

// Holds the pending reply until the answer arrives, from whatever thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::atomic<bool> answered{false};
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
};

CommandReply make_reply(WebKitScriptMessageReply* reply, JSCValue* value) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  return [pending](Result<std::string> result) {
    if (pending->answered.exchange(true)) return;
    std::string text = result ? "{\"ok\":true,\"value\":" + (result->empty() ? std::string("null") : *result) + "}"
                              : Json{{"ok", false}, {"error", std::move(result).error()}}.dump(
                                    -1, ' ', false, Json::error_handler_t::replace);
    run_on_main([pending, text = std::move(text)] {
      JSCValue* answer = jsc_value_new_string(pending->js, text.c_str());
      webkit_script_message_reply_return_value(pending->reply, answer);
      g_object_unref(answer);
    });
  };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* channel = static_cast<ChannelData*>(data);
  Shell::Impl* impl = channel->impl;
  CommandReply answer = make_reply(reply, value);

  // Never trust what the message says about its sender: look at the document the window shows.
  ShellWindow* window = impl->find_window(channel->label);
  const gchar* uri = window ? webkit_web_view_get_uri(window->view) : nullptr;
  if (!uri || !is_page_scheme_uri(uri)) {
    answer(fail("The command channel is only open to the program's own pages."));
    return TRUE;
  }
  std::optional<Json> message;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    message = parse_json(text);
    g_free(text);
  }
  if (!message || !message->is_object() || !message->contains("command") || !(*message)["command"].is_string()) {
    answer(fail("invalid command message"));
    return TRUE;
  }
  std::string command = (*message)["command"];
  Json args = message->value("args", Json::object());
  if (command.starts_with(kPluginPrefix)) {
    impl->run_shell_operation(channel->label, command, args, std::move(answer));
  } else if (impl->config.handle_command) {
    impl->config.handle_command(command, args, channel->label, std::move(answer));
  } else {
    answer(fail("Command " + command + " not found"));
  }
  return TRUE;
}

void free_channel(gpointer data, GClosure*) { delete static_cast<ChannelData*>(data); }

}  // namespace

void Shell::Impl::attach_command_channel(ShellWindow& window) {
  std::string name(kCommandChannel);
  webkit_user_content_manager_register_script_message_handler_with_reply(window.content, name.c_str(), nullptr);
  std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect_data(window.content, signal.c_str(), G_CALLBACK(on_message), new ChannelData{this, window.label},
                        free_channel, GConnectFlags(0));
}

void Shell::Impl::deliver_event(const std::string& event, const Json& payload, const std::optional<std::string>& to_label) {
  for (const auto& delivery : events.deliveries(event, to_label)) {
    ShellWindow* window = find_window(delivery.window);
    if (!window) continue;
    Json value = {{"event", event}, {"id", delivery.event_id}, {"payload", payload}};
    std::string script = "window.__TARVONI_SHELL__ && window.__TARVONI_SHELL__.runCallback(" +
                         std::to_string(delivery.handler) + ", " +
                         value.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace tarvoni::shell
