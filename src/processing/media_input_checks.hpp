#pragma once
// Checks of the intro and background-music texts that renders hand to the worker: bounded size,
// valid JSON, and every audio file they name imported through the Edit Workspace (inside the
// cache's "edit-music" folder). The texts themselves are never changed.
#include <filesystem>
#include <string_view>

#include "app/app_handle.hpp"
#include "core/result.hpp"

namespace tarvoni::processing {

inline constexpr std::size_t kMaxIntroBytes = 6000;
inline constexpr std::size_t kMaxBackgroundMusicBytes = 4000;

Status validate_intro_data(app::AppHandle& app, std::string_view intro);
Status validate_background_music_data(app::AppHandle& app, std::string_view background_music);

// True when the text, trimmed, reads null (no intro / no background music).
bool reads_null(std::string_view text);

}  // namespace tarvoni::processing
