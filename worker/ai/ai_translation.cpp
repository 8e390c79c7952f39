/*
 * Translates subtitle texts in batches and returns one text per cue, in the cues' order. The main
 * loop picks a model, finds where the next batch ends, builds its request, sends it and reads the
 * answer, then appends the result to the texts so far. Ids tie answers to cues, so a gap or a
 * changed order in an answer cannot shift later texts.
 */
#include "worker/ai/ai_translation.hpp"

#include <map>

#include "core/utf8.hpp"

namespace tarvoni::worker {

// With 40 cues and `begin` 0, the search starts at an end of 15 by looking at cue index 14; if the
// first closing mark is at index 17, the batch ends at 18. When 15 cues or fewer remain, the loop
// does not run and the batch takes them all.
std::size_t translation_batch_end(const std::vector<CueText>& cues, std::size_t begin) {
  const std::size_t plain = std::min(cues.size(), begin + kCuesPerTranslationRequest);
  const std::size_t longest = std::min(cues.size(), begin + kMostCuesPerTranslationRequest);
  for (std::size_t end = plain; end < longest; ++end) {
    const std::string_view text = trim_unicode(cues[end - 1].text);
    if (!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?')) return end;
  }
  return plain;
}

Json translation_request(const std::string& model, const std::vector<CueText>& batch, const std::string& language) {
  // Any language other than "en" is treated as Indonesian.
  const std::string target = language == "en" ? "English" : "Indonesian";
  const std::string instructions =
      "You translate video subtitles into " + target +
      ". The cues are consecutive phrases of the same speech, in "
      "order: read them together as sentences, translate the sentences, and give each cue the part of the translation "
      "that says what the cue says, so the phrases read as a whole in " +
      target +
      " and each stays short. Keep the "
      "meaning and tone, and keep names as they are. A cue already in " +
      target +
      " stays as it is. Answer with JSON only, exactly: {\"translations\":[{\"id\":<the cue's id>,\"translation\":"
      "<text>}]}, one entry for every cue, in the same order.";
  Json cues = Json::array();
  for (const auto& cue : batch) cues.push_back(Json{{"id", cue.id}, {"text", cue.text}});
  return json_chat_request(model, instructions, Json{{"target_language", language}, {"cues", cues}}.dump());
}

Result<std::vector<std::string>> read_translation(const Json& completion, const std::vector<CueText>& batch) {
  const Json answer = TRY(chat_answer_json(completion));
  auto list = answer.find("translations");
  if (list == answer.end() || !list->is_array()) return fail("jawaban tanpa daftar \"translations\"");
  std::map<std::string, std::string> by_id;
  for (const auto& entry : *list) {
    // A malformed entry is skipped rather than failing the batch; its cue then keeps its own text.
    if (!entry.is_object() || !entry.contains("id") || !entry.contains("translation") ||
        !entry["translation"].is_string())
      continue;
    // A model may answer with a number where the id was a text: 7 is dumped as "7" and still finds
    // cue "7".
    const std::string id = entry["id"].is_string() ? entry["id"].get<std::string>() : entry["id"].dump();
    const std::string text(trim_unicode(entry["translation"].get<std::string>()));
    // For a repeated id, emplace keeps the first non-empty translation.
    if (!text.empty()) by_id.emplace(id, text);
  }
  std::vector<std::string> texts;
  for (const auto& cue : batch) {
    auto found = by_id.find(cue.id);
    texts.push_back(found == by_id.end() ? cue.text : found->second);
  }
  return texts;
}

Result<std::vector<std::string>> translate_cues(AiClient& client, const std::vector<CueText>& cues,
                                                const std::string& language, const Json& options) {
  std::vector<std::string> texts;
  if (cues.empty()) return texts;
  // A failed listing is not fatal: the model is then chosen from the options and an empty list.
  const auto listed = list_models(client);
  const std::string model = choose_model(ModelTask::Chat, listed ? *listed : std::vector<std::string>{}, options);
  for (std::size_t at = 0; at < cues.size();) {
    const std::size_t end = translation_batch_end(cues, at);
    const std::vector<CueText> batch(cues.begin() + static_cast<std::ptrdiff_t>(at),
                                     cues.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    const Json request = translation_request(model, batch, language);
    // A failure in any batch returns at once and drops the texts already translated.
    const Json completion = TRY(client.send_json("POST", "/chat/completions", &request, client.limits().chat));
    const auto translated = TRY(read_translation(completion, batch));
    texts.insert(texts.end(), translated.begin(), translated.end());
  }
  return texts;
}

}  // namespace tarvoni::worker
