#pragma once
// The sound of an Edit Workspace timeline: its waveform's peaks and picture from one decode.
#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "worker/editor/timeline_progress.hpp"

namespace tarvoni::worker {

// Fills the waveform fields ("waveform_path", "waveform_available", "waveform_error",
// "waveform_peaks", "waveform_peaks_rate"). A long sound is decoded as a few stretches side by
// side, at most `tools_left` tool runs at once; the progress file gets the peaks while they come.
// The peaks are taken from the samples at the sound's own `sample_rate` where a peak holds a whole
// number of them (else at 8 kHz).
void waveform(const std::string& ffmpeg, const std::string& source, bool has_audio, double duration, int sample_rate,
              int tools_left, const std::filesystem::path& folder, ProgressFile& progress, Json& fields);

}  // namespace tarvoni::worker
