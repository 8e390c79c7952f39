#pragma once
// The voice test's answer (the worker's "--test-narration" mode), which the host hands to the page
// unchanged: besides "success", "engine", "voice", "language" and the sample or the "error", a
// sample names what really spoke it in "spoken_by", so a test never passes for an engine that did
// not speak. The page reads it in web/common/controls/VoiceTest.tsx.
#include <string_view>

namespace tarvoni::contract {

inline constexpr std::string_view kNarrationSpokenBy = "spoken_by";
// The values of "spoken_by": the AI service's speech, or espeak-ng on this machine.
inline constexpr std::string_view kSpokenByProvider = "provider";
inline constexpr std::string_view kSpokenByEspeak = "espeak-ng";

}  // namespace tarvoni::contract
