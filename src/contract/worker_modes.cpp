/*
 * Declares the worker's command line as constant tables and looks modes and flags up in them. Each
 * mode has a row in kModes with its choosing flag, the kind of value that flag takes, its
 * handler's folder, its way of answering and a view of its own flag list. A reader first picks a
 * row with find_mode or clip_job_mode, then passes it to find_flag, which searches that mode's
 * list and then the common one. The tables live as long as the program, so the pointers and spans
 * returned stay valid.
 */
#include "contract/worker_modes.hpp"

#include <array>

namespace tarvoni::contract {

namespace {

using enum FlagType;
using enum ModeAnswer;

// Declared as Ignored rather than left out, so that find_flag still knows it and a command line
// carrying it can be parsed.
constexpr FlagSpec kIgnoredModels{"--model-dir", Path, FlagUse::Ignored, "this worker uses no model files"};

// find_flag tries these after the mode's own list, so a mode that declared one of these names
// itself would override the entry here.
constexpr std::array kCommon = {
    FlagSpec{"--ffmpeg", Path},
    FlagSpec{"--ffprobe", Path},
    FlagSpec{"--diagnostics-path", Path},
    kIgnoredModels,
};

// Whether a flag is used is decided per mode, not per name: "--force" is Ignored here but Read in
// kSmartLayoutPreview.
constexpr std::array kClipJob = {
    FlagSpec{"--ai-config-stdin", Switch},
    FlagSpec{"--url", Text},
    FlagSpec{"--input-path", Path},
    FlagSpec{"--job-id", Text},
    FlagSpec{"--output-dir", Path},
    FlagSpec{"--temp-dir", Path},
    FlagSpec{"--clip-count", Number},
    FlagSpec{"--clip-duration", Number},
    FlagSpec{"--options-json", Json},
    FlagSpec{"--download-output-dir", Path},
    FlagSpec{"--force", Switch, FlagUse::Ignored, "this worker's clip job keeps no earlier result to reuse"},
    FlagSpec{"--highlight-reel", Switch},
    FlagSpec{"--highlight-inputs", Json},
    FlagSpec{"--highlight-shorts", Switch},
    FlagSpec{"--highlight-music", Path},
    FlagSpec{"--highlight-selection", Text},
    FlagSpec{"--background-music", Json},
    FlagSpec{"--intro", Json},
};
constexpr std::array kProbeSourceQuality = {
    FlagSpec{"--url", Text},
    FlagSpec{"--input-path", Path},
    FlagSpec{"--youtube-session-profile", Path, FlagUse::Ignored, "this worker reads web sources without a browser"},
};
// The mode flag "--local-thumbnail" takes a path of its own as its value, declared in the kModes
// row, so only the further flag is listed.
constexpr std::array kLocalThumbnail = {FlagSpec{"--thumbnail-dest", Path}};
// The clip job reads "--options-json", while this mode accepts and ignores it.
constexpr std::array kPrefetchSource = {
    FlagSpec{"--temp-dir", Path},
    FlagSpec{"--options-json", Json, FlagUse::Ignored, "this worker's download takes no choices from the options"},
};
constexpr std::array kSmartLayoutPreview = {
    FlagSpec{"--url", Text},          FlagSpec{"--input-path", Path}, FlagSpec{"--temp-dir", Path},
    FlagSpec{"--options-json", Json}, FlagSpec{"--force", Switch},
};

constexpr std::array kInstallGpuTool = {
    FlagSpec{"--force", Switch, FlagUse::Ignored, "this worker installs no GPU tools"}};
// "--ai-config-stdin" is a Switch, so it takes no value and the argument after it is read as the
// next flag.
constexpr std::array kTestNarration = {
    FlagSpec{"--narration-engine", Text},
    FlagSpec{"--narration-voice", Text},
    FlagSpec{"--narration-language", Text},
    FlagSpec{"--ai-config-stdin", Switch},
};
constexpr std::array kCapcutDraft = {FlagSpec{"--clip-index", Number}, FlagSpec{"--capcut-draft-dir", Path}};

// Crop keyframes, automation corrections and subtitle cues each have two flags: the plain one
// takes JSON text as its argument, the one ending in "-file" takes a path. The types differ
// accordingly, so the two are not interchangeable.
constexpr std::array kAdjustTiming = {
    FlagSpec{"--clip-index", Number},
    FlagSpec{"--start", Number},
    FlagSpec{"--end", Number},
    FlagSpec{"--reset-timing", Switch},
    FlagSpec{"--force-rerender", Switch, FlagUse::Ignored, "this worker renders on every call"},
    FlagSpec{"--free-trim", Switch, FlagUse::Ignored, "this worker trims anywhere inside the source"},
    FlagSpec{"--keep-previous", Switch},
    FlagSpec{"--subtitle-override", Text},
    FlagSpec{"--crop-zoom", Number},
    FlagSpec{"--crop-pan-x", Number},
    FlagSpec{"--crop-pan-y", Number},
    FlagSpec{"--crop-keyframes", Json},
    FlagSpec{"--crop-keyframes-file", Path},
    FlagSpec{"--automation-corrections", Json},
    FlagSpec{"--automation-corrections-file", Path},
    FlagSpec{"--subtitle-cues", Json},
    FlagSpec{"--subtitle-cues-file", Path},
    FlagSpec{"--background-music", Json},
    FlagSpec{"--intro", Json},
    FlagSpec{"--overlays", Json},
    FlagSpec{"--layout-map", Json},
    FlagSpec{"--subtitle-display-mode", Text},
    FlagSpec{"--subtitle-target-language", Text},
};
constexpr std::array kClipEditContext = {
    FlagSpec{"--clip-index", Number},
    FlagSpec{"--edit-cache-root", Path},
    FlagSpec{"--skip-edit-assets", Switch},
};
// Has "--output-size" where kClipEditContext has "--clip-index"; kIntroPreviewSource differs from
// kIntroPreview in the same way, with "--intro-output-size".
constexpr std::array kSourceEditContext = {
    FlagSpec{"--output-size", Text},
    FlagSpec{"--edit-cache-root", Path},
    FlagSpec{"--skip-edit-assets", Switch},
};
constexpr std::array kReviewMetadata = {FlagSpec{"--clip-index", Number}, FlagSpec{"--review-status", Text}};
constexpr std::array kRestoreVersion = {FlagSpec{"--clip-index", Number}, FlagSpec{"--version-path", Path}};
constexpr std::array kIntroPreview = {
    FlagSpec{"--clip-index", Number},
    FlagSpec{"--intro", Json},
    FlagSpec{"--intro-output", Path},
};
constexpr std::array kIntroPreviewSource = {
    FlagSpec{"--intro-output-size", Text},
    FlagSpec{"--intro", Json},
    FlagSpec{"--intro-output", Path},
};
// Takes the cues only as a file, whereas kAdjustTiming also accepts them as JSON text.
constexpr std::array kTranslateEditSubtitles = {
    FlagSpec{"--clip-index", Number},
    FlagSpec{"--subtitle-cues-file", Path},
    FlagSpec{"--subtitle-target-language", Text},
    FlagSpec{"--translation-cache-root", Path, FlagUse::Ignored, "this worker keeps no translation cache"},
    FlagSpec{"--ai-config-stdin", Switch},
};
constexpr std::array kClipEffectiveFraming = {
    FlagSpec{"--clip-index", Number},
    FlagSpec{"--start", Number},
    FlagSpec{"--end", Number},
    FlagSpec{"--automation-corrections-file", Path},
};

constexpr std::array kMergeClips = {
    FlagSpec{"--merge-name", Text},
    FlagSpec{"--merge-transition", Text},
    FlagSpec{"--merge-audio-normalize", Switch},
    FlagSpec{"--output-dir", Path},
};
constexpr std::array kAssessClip = {FlagSpec{"--candidate-score", Number}};
constexpr std::array kMultistreamSearch = {FlagSpec{"--search-limit", Number}};
constexpr std::array kMultistreamManager = {FlagSpec{"--temp-dir", Path}, FlagSpec{"--output-dir", Path}};

// An empty list does not mean that the mode takes no flags: find_flag still finds the common ones
// for it.
constexpr std::span<const FlagSpec> kNone;

// The clip job must stay the first row, because clip_job_mode returns the front of this table. Its
// empty flag is also what find_mode matches when called with an empty text. The second column
// describes the mode flag's own value: "--adjust-timing" is followed by a path, "--diagnostics" by
// nothing.
const std::array kModes = {
    ModeSpec{"", Switch, "clip_job", EventStream, kClipJob},
    ModeSpec{"--probe-source-quality", Switch, "one_shot", OneJson, kProbeSourceQuality},
    ModeSpec{"--resolve-playlist", Text, "one_shot", OneJson, kNone},
    ModeSpec{"--local-thumbnail", Path, "one_shot", OneJson, kLocalThumbnail},
    ModeSpec{"--prefetch-source", Text, "clip_job", EventStream, kPrefetchSource},
    ModeSpec{"--channel-from-url", Text, "one_shot", OneJson, kNone},
    ModeSpec{"--detect-local-channel", Path, "one_shot", OneJson, kNone},
    ModeSpec{"--smart-layout-preview", Switch, "editor", EventStream, kSmartLayoutPreview},
    ModeSpec{"--diagnostics", Switch, "one_shot", OneJson, kNone},
    ModeSpec{"--gpu-tools", Switch, "one_shot", OneJson, kNone},
    ModeSpec{"--gpu-benchmark", Switch, "one_shot", OneJson, kNone},
    ModeSpec{"--install-gpu-tool", Text, "one_shot", ExitCode, kInstallGpuTool},
    ModeSpec{"--remove-gpu-tool", Text, "one_shot", ExitCode, kNone},
    ModeSpec{"--test-narration", Switch, "one_shot", OneJson, kTestNarration},
    ModeSpec{"--capcut-draft", Path, "editor", OneJson, kCapcutDraft},
    ModeSpec{"--adjust-timing", Path, "editor", OneJson, kAdjustTiming},
    ModeSpec{"--clip-edit-context", Path, "editor", OneJson, kClipEditContext},
    ModeSpec{"--source-edit-context", Path, "editor", OneJson, kSourceEditContext},
    ModeSpec{"--review-metadata", Path, "editor", OneJson, kReviewMetadata},
    ModeSpec{"--restore-version", Path, "editor", OneJson, kRestoreVersion},
    ModeSpec{"--intro-preview", Path, "editor", OneJson, kIntroPreview},
    ModeSpec{"--intro-preview-source", Path, "editor", OneJson, kIntroPreviewSource},
    ModeSpec{"--translate-edit-subtitles", Path, "editor", OneJson, kTranslateEditSubtitles},
    ModeSpec{"--clip-effective-framing", Path, "editor", OneJson, kClipEffectiveFraming},
    ModeSpec{"--merge-clips", Json, "live", OneJson, kMergeClips},
    ModeSpec{"--assess-clip", Path, "live", OneJson, kAssessClip},
    ModeSpec{"--multistream-search", Text, "live", OneJson, kMultistreamSearch},
    ModeSpec{"--multistream-compatibility", Switch, "live", OneJson, kNone},
    ModeSpec{"--multistream-manager", Switch, "live", ManagerEvents, kMultistreamManager},
};

}  // namespace

std::span<const ModeSpec> worker_modes() { return kModes; }
std::span<const FlagSpec> common_flags() { return kCommon; }

// Matches the whole flag exactly, so "--intro-preview" does not pick the "--intro-preview-source"
// row. Null means no mode has this flag, which callers must test before using the result.
const ModeSpec* find_mode(std::string_view flag) {
  for (const auto& mode : kModes)
    if (mode.flag == flag) return &mode;
  return nullptr;
}

// Needs no null test, unlike find_mode, since the table is never empty.
const ModeSpec& clip_job_mode() { return kModes.front(); }

// The same name can be known to one mode and not to another: "--start" is a Number for
// "--adjust-timing" but gives null for "--clip-edit-context". The flag that chooses the mode is
// not in these lists, so looking up "--adjust-timing" within its own mode gives null too.
const FlagSpec* find_flag(const ModeSpec& mode, std::string_view flag) {
  for (const auto& spec : mode.flags)
    if (spec.name == flag) return &spec;
  // Reached only when the mode has no entry of its own for the flag.
  for (const auto& spec : kCommon)
    if (spec.name == flag) return &spec;
  return nullptr;
}

}  // namespace tarvoni::contract
