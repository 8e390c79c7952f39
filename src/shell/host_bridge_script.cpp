#include "shell/host_bridge_script.hpp"

#include "core/json.hpp"
#include "shell/command_answer.hpp"
#include "shell/schemes.hpp"

namespace tarvoni::shell {

namespace {

// The command channel answers every message through the reply's error message: the answer prefix
// and the text of {"ok":true,"value":...} or {"ok":false,"error":...,"code":...}
// (command_answer.hpp). invoke() resolves with the value of the first form and rejects with
// {message, code} for the second, so a command's message and code reach the page unchanged (the
// host layer, web/host/errors.ts, makes it a HostError); a failure of the channel itself (no answer
// prefix) rejects with a message text of its own.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window.__TARVONI_SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers[CHANNEL] : undefined;
  var answerPrefix = ANSWER_PREFIX;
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
    return channel.postMessage(message).then(function () {
      throw 'The command channel answered without a value.';
    }, function (failure) {
      var text = failure && typeof failure.message === 'string' ? failure.message : String(failure);
      if (text.slice(0, answerPrefix.length) !== answerPrefix) throw 'The command channel failed: ' + text;
      var answer = JSON.parse(text.slice(answerPrefix.length));
      if (answer.ok) return answer.value;
      throw { message: answer.error, code: typeof answer.code === 'string' ? answer.code : 'failed' };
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
  replace_all(script, "ANSWER_PREFIX", Json(std::string(kCommandAnswerPrefix)).dump());
  replace_all(script, "CHANNEL", Json(std::string(kCommandChannel)).dump());
  replace_all(script, "LOCAL_ORIGIN", Json(std::string(local_file_base)).dump());
  replace_all(script, "LABEL", Json(std::string(window_label)).dump());
  return script;
}

}  // namespace tarvoni::shell
