#include "shell/host_bridge_script.hpp"

#include "core/json.hpp"
#include "shell/schemes.hpp"

namespace tarvoni::shell {

namespace {

// The command channel answers every message with the text of {"ok":true,"value":...} or
// {"ok":false,"error":...}; invoke() turns the second form into a rejection with the bare error
// value, so a command's message reaches the page unchanged.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window.__TARVONI_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers[CHANNEL] : undefined;
  var callbacks = new Map();
  var nextCallback = 1;
  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: once === true });
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, value) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.fn(value);
  }
  function invoke(command, args) {
    if (!channel) return Promise.reject('The command channel is not available.');
    var message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    return channel.postMessage(message).then(function (text) {
      var answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }
  function localFileAddress(path) { return LOCAL_ORIGIN + '/' + encodeURIComponent(path); }
  var shell = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
    localFileAddress: localFileAddress,
    currentWindow: Object.freeze({ label: LABEL }),
    isInsideShell: true
  });
  Object.defineProperty(window, '__TARVONI_SHELL__', { value: shell, writable: false, configurable: false });
})();
)JS";

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string host_bridge_script(std::string_view window_label, std::string_view local_file_base) {
  std::string script(kScript);
  replace_all(script, "CHANNEL", Json(std::string(kCommandChannel)).dump());
  replace_all(script, "LOCAL_ORIGIN", Json(std::string(local_file_base)).dump());
  replace_all(script, "LABEL", Json(std::string(window_label)).dump());
  return script;
}

}  // namespace tarvoni::shell
