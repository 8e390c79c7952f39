// The command channel: a script message handler with reply, one per window. A message is taken
// only while the window shows a document of the page scheme; its text is {"command", "args"}.
// Names beginning "plugin:" are shell operations, every other name goes to the command handler.
// Answers reach the page through the main loop, as text (command_answer.hpp).
#include <exception>
#include <memory>
#include <optional>

#include "shell/main_loop_reply.hpp"
#include "shell/command_message.hpp"
#include "shell/schemes.hpp"
#include "shell/shell_impl.hpp"

namespace tarvoni::shell {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

struct ChannelData {
  Shell::Impl* impl;
  std::string label;
};

// One call's reply: answered and released on the main thread (main_loop_reply.hpp). The answer's
// text goes back as the reply's error message: no script value is made here (see
// command_answer.hpp). A page that has gone meanwhile does not get it, quietly.
CommandReply make_reply(WebKitScriptMessageReply* reply) {
  std::shared_ptr<WebKitScriptMessageReply> held(webkit_script_message_reply_ref(reply),
                                                 webkit_script_message_reply_unref);
  return reply_on_main(
      [held](const std::string& text) { webkit_script_message_reply_return_error_message(held.get(), text.c_str()); });
}

// The page's message as text, or nothing when it is not a string. Its length is looked at before
// it is copied out of the script engine: a string of more UTF-16 units than the byte limit cannot
// fit the limit in UTF-8 either.
std::optional<std::string> message_text(JSCValue* value, std::string& refusal) {
  if (!jsc_value_is_string(value)) {
    refusal = "invalid command message: not a text";
    return std::nullopt;
  }
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const double units = length && jsc_value_is_number(length) ? jsc_value_to_double(length) : 0;
  if (length) g_object_unref(length);
  if (units > static_cast<double>(kMaxCommandMessageBytes)) {
    refusal = "invalid command message: message too large: over " + std::to_string(kMaxCommandMessageBytes) + " bytes";
    return std::nullopt;
  }
  // As bytes with their length, so that a NUL inside is seen rather than ending the text.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) {
    refusal = "invalid command message: not a text";
    return std::nullopt;
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return text;
}

void handle_message(Shell::Impl* impl, const std::string& label, JSCValue* value, CommandReply& answer) {
  // Never trust what the message says about its sender: look at the document the window shows.
  ShellWindow* window = impl->find_window(label);
  const gchar* uri = window ? webkit_web_view_get_uri(window->view) : nullptr;
  if (!uri || !is_page_scheme_uri(uri))
    return answer(fail("The command channel is only open to the program's own pages."));
  std::string refusal;
  auto text = message_text(value, refusal);
  if (!text) return answer(fail(refusal));
  auto message = parse_command_message(*text);
  text.reset();
  if (!message) return answer(fail(message.error()));
  if (message->command.starts_with(kPluginPrefix)) {
    impl->run_shell_operation(label, message->command, message->args, answer);
  } else if (impl->config.handle_command) {
    impl->config.handle_command(message->command, message->args, label, answer);
  } else {
    answer(fail("invalid command message: no command handler"));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* channel = static_cast<ChannelData*>(data);
  CommandReply answer = make_reply(reply);
  // Nothing may leave a signal handler of the main loop: whatever escapes still answers the call
  // (once; a later answer is ignored).
  try {
    handle_message(channel->impl, channel->label, value, answer);
  } catch (const std::exception& error) {
    answer(fail(std::string("command failed: ") + error.what()));
  } catch (...) {
    answer(fail("command failed"));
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

std::string Shell::Impl::delivery_script(const EventHub::Delivery& delivery, const std::string& event,
                                         const Json& payload) {
  Json value = {{"event", event}, {"id", delivery.event_id}, {"payload", payload}};
  return "window.__TARVONI_SHELL__ && window.__TARVONI_SHELL__.runCallback(" + std::to_string(delivery.handler) + ", " +
         value.dump(-1, ' ', false, Json::error_handler_t::replace) + ");\n";
}

void Shell::Impl::deliver_event(const std::string& event, const Json& payload,
                                const std::optional<std::string>& to_label) {
  for (const auto& delivery : events.deliveries(event, to_label)) {
    ShellWindow* window = find_window(delivery.window);
    if (!window) continue;
    std::string script = delivery_script(delivery, event, payload);
    webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace tarvoni::shell
