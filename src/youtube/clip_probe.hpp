#pragma once
// The clip behind a publish request: opened and checked, probed with ffprobe, tested for the
// Shorts rules and fingerprinted with SHA-256. The open file stays with the upload until it ends,
// so the bytes hashed are the bytes sent.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_handle.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "platform/shared_read_file.hpp"

namespace tarvoni::youtube {

struct OpenClip {
  std::filesystem::path path;  // canonical
  platform::SharedReadFile file;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // when opened: a later change of the file ends the upload
};

// Trims, resolves, tests the extension, opens and tests size and kind (the file checks in order).
Result<OpenClip> open_clip(const std::string& file_path);

struct ProbeFacts {
  double duration = 0;
  bool is_short = false;
};
// Reads ffprobe's JSON report: duration, first video stream, display width, rotation, Shorts test.
Result<ProbeFacts> read_probe_report(const Json& report);

std::vector<std::string> probe_arguments(const std::filesystem::path& clip);
inline constexpr std::chrono::milliseconds kProbeTimeLimit{30'000};
// Runs ffprobe (the program's own copy, else the one on PATH) and reads its report; stops at once
// when `cancelled` is set, and after `limit`.
Result<ProbeFacts> probe_clip(app::AppHandle& app, const std::filesystem::path& clip,
                              const std::atomic<bool>& cancelled, std::chrono::milliseconds limit = kProbeTimeLimit);

// SHA-256 of the open file from its start, checking `cancelled` before every 64 KiB block; the
// file is rewound afterwards.
Result<std::string> fingerprint_clip(OpenClip& clip, const std::atomic<bool>& cancelled);

// The refusal of a clip that is too long or landscape, naming its whole seconds.
std::string not_short_message(double duration);

}  // namespace tarvoni::youtube
