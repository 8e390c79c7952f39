#pragma once
// Translating subtitle cues through the AI service's chat completions: the cues (phrases of the
// speech) go in batches that end with a sentence where they can, each as {"id","text"} with the
// target language, and the answer
// {"translations":[{"id","translation"}]} is checked against the batch. Times are never sent and
// never change: only the texts are translated.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "worker/ai/ai_service.hpp"

namespace tarvoni::worker {

struct CueText {
  std::string id;
  std::string text;
};

// Cues per chat request: this many, or more up to the most when that lets the batch end with a
// sentence, so the service sees whole sentences.
inline constexpr std::size_t kCuesPerTranslationRequest = 15;
inline constexpr std::size_t kMostCuesPerTranslationRequest = 24;

// Where the batch that starts at `begin` ends (one past its last cue).
std::size_t translation_batch_end(const std::vector<CueText>& cues, std::size_t begin);

// The chat completions request body of one batch; `language` is "id" or "en".
Json translation_request(const std::string& model, const std::vector<CueText>& batch, const std::string& language);

// The translated texts of an answer, in the batch's order; a cue the answer leaves out, or gives
// an empty text, keeps its own text. Fails on an answer without a "translations" list.
Result<std::vector<std::string>> read_translation(const Json& completion, const std::vector<CueText>& batch);

// Every cue translated, batch after batch, within the client's request budget.
Result<std::vector<std::string>> translate_cues(AiClient& client, const std::vector<CueText>& cues,
                                                const std::string& language, const Json& options);

}  // namespace tarvoni::worker
