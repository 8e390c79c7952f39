// The host's commands as the interface knows them: name, arguments (key and kind, as the host's
// command table decodes them) and result. Every command call of the interface goes through this
// list, and a test (test/host/commandList.test.ts) compares it with the host's real command table
// both ways, so a command the page calls that the host lacks, or one the host added that is not
// listed, fails the build's tests.
//
// Adding a command the host now has: one line in HOST_COMMANDS (move it from PENDING_COMMANDS
// when it was waiting there). Argument kinds are the host's: "text", "flag", "u64", "u32",
// "number", "value" (any JSON), "record", "<kind>[]" for a list and "<kind>?" for an optional
// key (absent or null).

import type { StagedUpdate, UpdateCheckResult } from "./updateRecords";

type BaseKind = "text" | "flag" | "u64" | "u32" | "number" | "value" | "record";
type ListKind = `${BaseKind}[]`;
export type ArgumentKind = BaseKind | ListKind | `${BaseKind | ListKind}?`;

type BaseType<K> = K extends "text"
  ? string
  : K extends "flag"
    ? boolean
    : K extends "u64" | "u32" | "number"
      ? number
      : K extends "record"
        ? Record<string, unknown>
        : unknown;
type KindType<K> = K extends `${infer Inner}?` ? KindType<Inner> | null : K extends `${infer E}[]` ? BaseType<E>[] : BaseType<K>;

type Kinds = Readonly<Record<string, ArgumentKind>>;
type Optional<S extends Kinds> = { [K in keyof S]: S[K] extends `${string}?` ? K : never }[keyof S];
type Required<S extends Kinds> = Exclude<keyof S, Optional<S>>;
type ArgsFromKinds<S extends Kinds> = { [K in Required<S>]: KindType<S[K]> } & { [K in Optional<S>]?: KindType<S[K]> };

/** One command: its argument kinds (read at run time by the list check) and, as a type only, its result. */
export interface CommandRow<S extends Kinds, R> {
  readonly args: S;
  readonly result?: R;
}

/** A row: `row({ path: "text" }, answers<string>())`. */
function row<const S extends Kinds, R = unknown>(args: S, _result?: R): CommandRow<S, R> {
  return { args };
}
/** The result type of a row (a marker; nothing is read at run time). */
function answers<R>(): R | undefined {
  return undefined;
}

/** The sign-in status that get_identity_status and logout_identity answer. */
export interface IdentityStatus {
  enabled: boolean;
  authenticated: boolean;
  mode: "development" | "login-required" | "online" | "offline";
  user_id: string | null;
  email: string | null;
  display_name: string | null;
  has_phone: boolean;
  message: string;
}

/** The session status of the dedicated Chrome profile (members in this order). */
export interface YouTubeSessionStatus {
  browser_available: boolean;
  connected: boolean;
  browser: string;
  message: string;
}

/** A published Short (members in this order); `reused` when it had been published before. */
export interface YouTubeUploadResult {
  video_id: string;
  url: string;
  privacy_status: "public" | "unlisted" | "private" | "unknown";
  reused: boolean;
  is_short: boolean;
}

/** The commands of the host's command table, one line each, by name. */
export const HOST_COMMANDS = {
  analyze_smart_layout: row({ source: "text", sourceMode: "text", options: "value", force: "flag" }),
  begin_identity_login: row({}, answers<{ auth_url: string }>()),
  begin_social_login: row({ platform: "text", provider: "text?" }),
  begin_tiktok_login: row({}),
  begin_youtube_login: row({}),
  cancel_identity_login: row({}, answers<null>()),
  confirm_x_premium: row({ accountId: "text" }),
  disconnect_social: row({ platform: "text", accountId: "text", via: "text?" }),
  disconnect_tiktok: row({ accountId: "text" }),
  disconnect_youtube: row({ channelId: "text" }),
  get_account_service_address: row({}, answers<string>()),
  get_identity_status: row({}, answers<IdentityStatus>()),
  get_social_connection_status: row({ platform: "text" }),
  get_tiktok_connection_status: row({}),
  get_tiktok_creator_info: row({ accountId: "text" }),
  get_youtube_connection_status: row({}),
  logout_identity: row({}, answers<IdentityStatus>()),
  poll_tiktok_publish: row({ publishId: "text", mode: "text" }),
  publish_social_video: row({ options: "record" }),
  publish_tiktok_video: row({ options: "record" }),
  select_social_target: row({ platform: "text", targetId: "text" }),
  validate_social_media: row({ filePath: "text", platform: "text" }),
  begin_youtube_session_login: row({}, answers<YouTubeSessionStatus>()),
  cancel_gpu_tool: row({}, answers<string>()),
  cancel_job: row({ jobId: "text" }, answers<null>()),
  cancel_prefetch: row({ resumeKey: "text" }, answers<null>()),
  check_dependencies: row({}, answers<Record<string, unknown> | null>()),
  cleanup_cache: row({ retentionDays: "u64" }, answers<number>()),
  close_edit_workspace_window: row({ editorId: "text" }, answers<null>()),
  delete_job_artifacts: row(
    { outputDir: "text?", sourcePath: "text?", sourceConfirmed: "flag", resumeKey: "text", deleteCache: "flag" },
    answers<{ output_removed: boolean; source_removed: boolean; cache_removed: boolean; errors: string[] }>(),
  ),
  detect_local_source_channel: row({ path: "text" }),
  get_ai_configuration: row({}),
  get_cpu_load: row({}, answers<{ cpu?: number }>()),
  get_disk_free_bytes: row({}, answers<number>()),
  get_gpu_metrics: row({}),
  get_gpu_tools: row({}, answers<Record<string, unknown> | null>()),
  get_output_directories: row({}, answers<{ download_dir: string; render_dir: string } | null>()),
  get_system_diagnostics: row({}),
  get_youtube_session_status: row({}, answers<YouTubeSessionStatus>()),
  has_capcut_draft_folder: row({}, answers<boolean>()),
  import_brand_logo: row({ source: "text" }, answers<string>()),
  import_edit_music: row({ path: "text" }, answers<{ name: string; path: string }>()),
  install_gpu_tool: row({ toolId: "text", force: "flag?" }, answers<null>()),
  load_clip_results: row({ metadataPath: "text", renderOutputDir: "text?" }, answers<Record<string, unknown>>()),
  load_clip_results_batch: row(
    { results: "record[]" },
    answers<Array<{ ok: true; value: Record<string, unknown> } | { ok: false; error: string }>>(),
  ),
  multistream_hook_queue_cancel: row({ itemId: "text" }, answers<null>()),
  multistream_hook_queue_clear_finished: row({}, answers<null>()),
  multistream_hook_queue_enqueue: row({ candidate: "value" }, answers<null>()),
  multistream_hook_queue_remove: row({ itemId: "text" }, answers<null>()),
  multistream_hook_queue_retry: row({ itemId: "text" }, answers<null>()),
  multistream_hook_queue_set_concurrency: row({ concurrency: "u32" }, answers<null>()),
  multistream_hook_queue_set_pause: row({ paused: "flag" }, answers<null>()),
  multistream_hook_queue_set_settings: row({ settings: "value", downloadOutputDir: "text?", renderOutputDir: "text?" }, answers<null>()),
  multistream_hook_queue_snapshot: row(
    {},
    answers<{
      seq: number;
      paused: boolean;
      concurrency: number;
      has_settings: boolean;
      budget: { capacity: number; active: number; multistream: number; dashboard: number; party: number };
      items: Record<string, unknown>[];
    }>(),
  ),
  open_clip_in_capcut: row({ metadataPath: "text", clipIndex: "u64", renderOutputDir: "text?" }),
  open_desktop_path: row({ path: "text", reveal: "flag" }, answers<null>()),
  open_edit_workspace_window: row({ editorId: "text" }, answers<null>()),
  prefetch_source: row({ url: "text", resumeKey: "text", options: "value" }, answers<null>()),
  prepare_browser_extension: row({}, answers<string>()),
  probe_channel_from_url: row({ url: "text" }),
  probe_local_thumbnail: row({ path: "text" }),
  probe_source_quality: row({ source: "text", sourceMode: "text", useYoutubeSession: "flag?" }),
  read_configuration_file: row({ path: "text" }),
  relink_clip_source: row({ metadataPath: "text", sourcePath: "text" }, answers<null>()),
  remove_gpu_tool: row({ toolId: "text" }, answers<null>()),
  resolve_playlist: row({ url: "text" }),
  run_gpu_benchmark: row({}),
  save_ai_configuration: row({ baseUrl: "text", apiKey: "text?", audio: "flag", textWithTimestamp: "flag" }),
  save_diagnostics_report: row({ report: "value" }),
  show_system_notification: row({ title: "text", message: "text" }, answers<null>()),
  start_highlight_reel: row(
    {
      inputs: "text[]",
      shorts: "flag",
      music: "text?",
      selection: "text?",
      renderOutputDir: "text?",
      aspect: "text?",
      totalMinSeconds: "number?",
      totalMaxSeconds: "number?",
      clipMinSeconds: "number?",
      clipMaxSeconds: "number?",
      backgroundMusic: "text?",
      intro: "text?",
    },
    answers<string>(),
  ),
  start_job: row({ url: "text", options: "value", downloadOutputDir: "text?", renderOutputDir: "text?" }, answers<string>()),
  start_local_job: row({ path: "text", options: "value", downloadOutputDir: "text?", renderOutputDir: "text?" }, answers<string>()),
  submit_analysis_decision: row({ jobId: "text", decisionId: "text", choice: "text" }, answers<null>()),
  test_narration: row({ engine: "text", voice: "text", language: "text" }),
  write_configuration_file: row({ path: "text", value: "value" }, answers<null>()),
  prepare_multistream_results: row({ renderOutputDir: "text?" }, answers<string>()),
  shutdown_multistream: row({}, answers<null>()),
  check_for_updates: row({}, answers<UpdateCheckResult>()),
  download_update: row({ version: "text" }, answers<StagedUpdate>()),
  apply_update: row({ stagingPath: "text", version: "text" }, answers<null>()),
  youtube_upload_short: row({ options: "record" }, answers<{ result: YouTubeUploadResult }>()),
  youtube_cancel: row({}, answers<null>()),
  get_youtube_schedule: row({ channelId: "text" }),
  adjust_clip_timing: row(
    {
      metadataPath: "text",
      clipIndex: "u64",
      start: "number",
      end: "number",
      reset: "flag",
      forceRerender: "flag",
      subtitleOverride: "text?",
      cropZoom: "number?",
      cropPanX: "number?",
      cropPanY: "number?",
      cropKeyframes: "text?",
      automationCorrections: "text?",
      subtitleCues: "text?",
      subtitleDisplayMode: "text?",
      subtitleTargetLanguage: "text?",
      renderOutputDir: "text?",
      freeTrim: "flag?",
      keepPrevious: "flag?",
      jobId: "text?",
      backgroundMusic: "text?",
      intro: "text?",
      overlays: "text?",
      layoutMap: "text?",
    },
    answers<Record<string, unknown>>(),
  ),
  cancel_active_render: row({ jobId: "text?", kind: "text?" }, answers<null>()),
  clip_edit_analysis_window: row({ sourcePath: "text", start: "number", end: "number" }),
  clip_edit_asset_progress: row({ editCacheId: "text" }),
  clip_edit_assets: row({ metadataPath: "text", clipIndex: "u64", renderOutputDir: "text?" }),
  clip_edit_context: row({ metadataPath: "text", clipIndex: "u64", renderOutputDir: "text?" }),
  clip_effective_framing: row({
    metadataPath: "text",
    clipIndex: "u64",
    start: "number",
    end: "number",
    automationCorrections: "text",
    renderOutputDir: "text?",
  }),
  render_intro_preview: row(
    {
      metadataPath: "text?",
      clipIndex: "u64?",
      sourcePath: "text?",
      outputSize: "u32[]?",
      intro: "text",
      renderOutputDir: "text?",
    },
    answers<{ path: string }>(),
  ),
  restore_clip_version: row(
    { metadataPath: "text", clipIndex: "u64", versionPath: "text", renderOutputDir: "text?" },
    answers<Record<string, unknown>>(),
  ),
  source_edit_context: row({ sourcePath: "text", outputSize: "u32[]?", includeAssets: "flag?" }),
  translate_edit_subtitles: row({
    metadataPath: "text",
    clipIndex: "u64",
    cues: "text",
    targetLanguage: "text",
    renderOutputDir: "text?",
  }),
  update_clip_review: row(
    { metadataPath: "text", clipIndex: "u64", status: "text", renderOutputDir: "text?" },
    answers<Record<string, unknown>>(),
  ),
  get_multistream_runtime: row(
    {},
    answers<{
      active_streams: string[];
      buffer_path: string;
      detection: unknown;
      running: boolean;
      safe_capacity: number;
    }>(),
  ),
  run_multistream_compatibility: row({}, answers<Record<string, unknown>>()),
  start_multistream: row(
    {
      url: "text",
      mode: "text",
      layout: "text",
      clipLength: "u64",
      bufferMinutes: "u64",
      force: "flag?",
      optimized: "flag?",
      safeCapacityHint: "u64?",
      renderOutputDir: "text?",
      computeBackend: "text?",
      visionBackend: "text?",
      videoEncoder: "text?",
      gpuIndex: "u64?",
      manualLayoutMap: "value?",
    },
    answers<string>(),
  ),
  stop_multistream: row({ streamId: "text" }, answers<null>()),
  pause_multistream_detection: row({ streamId: "text?" }, answers<null>()),
  resume_multistream_detection: row({ streamId: "text?" }, answers<null>()),
  reanalyze_multistream_layout: row({ streamId: "text" }, answers<null>()),
  update_multistream_layout: row({ streamId: "text", layout: "text" }, answers<null>()),
  set_multistream_layout_map: row({ streamId: "text", layoutMap: "value" }, answers<null>()),
  create_multistream_party: row(
    { name: "text", streamIds: "text[]", mode: "text", gameplayDirectorMode: "text", smartAudio: "flag" },
    answers<string>(),
  ),
  resync_multistream_party: row({ partyId: "text" }, answers<null>()),
  remove_multistream_party: row({ partyId: "text" }, answers<null>()),
  render_multistream_party_candidate: row(
    {
      partyId: "text",
      candidateId: "text",
      timeline: "value",
      manualOverrides: "value?",
      sourceOffsets: "value?",
      syncAnchor: "text?",
      syncPoints: "value?",
      renderQuality: "text",
      renderOptions: "value",
      renderOutputDir: "text?",
    },
    answers<null>(),
  ),
  cancel_multistream_party_render: row({ partyId: "text", candidateId: "text" }, answers<null>()),
  discard_multistream_party_candidate: row({ partyId: "text", candidateId: "text" }, answers<null>()),
  search_multistream_livestreams: row({ query: "text", limit: "u64?" }, answers<Record<string, unknown>>()),
  merge_multistream_clips: row(
    {
      clips: "value[]",
      name: "text",
      renderOutputDir: "text?",
      options: "value",
      transition: "text",
      audioNormalize: "flag",
      jobId: "text?",
    },
    answers<Record<string, unknown>>(),
  ),
  assess_multistream_clip: row({ path: "text", score: "number?", renderOutputDir: "text?" }, answers<Record<string, unknown>>()),
  tiktok_live_login: row({}, answers<null>()),
  tiktok_live_status: row({}, answers<{ connected: boolean; saved_at: number | null }>()),
  tiktok_live_disconnect: row({}, answers<{ connected: false; saved_at: null }>()),
} as const;

/**
 * Commands the interface will use once the host has them. They are never called: the control
 * that needs one is shown disabled with `PENDING_REASON` (see `hostHas`). When the host gains
 * one, move its line to HOST_COMMANDS.
 */
export const PENDING_COMMANDS = {} as const;

/** Shown beside a control whose host command has not landed yet. */
export const PENDING_REASON = "Belum tersedia di versi ini.";

type Table = typeof HOST_COMMANDS & typeof PENDING_COMMANDS;
export type HostCommandName = keyof typeof HOST_COMMANDS;
export type PendingCommandName = keyof typeof PENDING_COMMANDS;
export type CommandName = keyof Table;
export type ArgsOf<N extends CommandName> = Table[N] extends CommandRow<infer S, unknown> ? ArgsFromKinds<S> : never;
export type ResultOf<N extends CommandName> = Table[N] extends CommandRow<Kinds, infer R> ? R : never;

// A command without required arguments may be called without an argument object (`{}` extends
// the arguments exactly when none of them is required).
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
type ArgsParameter<N extends CommandName> = {} extends ArgsOf<N> ? [args?: ArgsOf<N>] : [args: ArgsOf<N>];

/** The typed command call: name and arguments checked against the list above. */
export type HostInvoke = <N extends CommandName>(command: N, ...args: ArgsParameter<N>) => Promise<ResultOf<N>>;

let landedForTests: ReadonlySet<string> = new Set();

/** True when the host answers this command (it is listed in HOST_COMMANDS). */
export function hostHas(command: CommandName): boolean {
  return Object.hasOwn(HOST_COMMANDS, command) || landedForTests.has(command);
}

/**
 * Tests of a pending command's use pretend the host already has it: the fake host sets this
 * while it is installed (and clears it when removed). Never used by the program.
 */
export function setLandedForTests(commands: readonly string[]): void {
  landedForTests = new Set(commands);
}

/** Props of a control that needs this command: disabled, with the reason, while the host lacks it. */
export function needsCommand(command: CommandName): { disabled?: true; title?: string } {
  return hostHas(command) ? {} : { disabled: true, title: PENDING_REASON };
}

/** The argument kinds of every listed command (host and pending), for the list check. */
export function listedCommands(): { host: Record<string, Kinds>; pending: Record<string, Kinds> } {
  const kinds = (table: Record<string, CommandRow<Kinds, unknown>>) =>
    Object.fromEntries(Object.entries(table).map(([name, entry]) => [name, entry.args]));
  return { host: kinds(HOST_COMMANDS), pending: kinds(PENDING_COMMANDS) };
}
