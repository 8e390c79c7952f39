// The stand-in shell of the page walk: it answers the host's commands with data rich enough that
// every page shows its real content (queue items, results, history, presets, streams, uploads,
// updates), and remembers the commands it could not answer so the walk can name them. With
// `setup.editor` it is an Edit Workspace window instead, opened on the launch record it carries
// with the worker's recorded answers. Runs in the page (passed to addInitScript); the test's setup carries the
// recorded host answers and the language.
export function walkShell(hostCommands) {
  const setup = window.__TARVONI_TEST_SETUP__;
  const { editorAnswers } = setup;
  const callbacks = new Map();
  const listeners = [];
  let next = 1;
  const now = Date.now();
  const iso = (minutesAgo) => new Date(now - minutesAgo * 60_000).toISOString();
  const clip = (n) => ({
    ...setup.clip,
    clip: n,
    job_id: "job_walk",
    path: `/home/u/Videos/Zedodavivir/podcast/clip-0${n}.mp4`,
    hook: n === 1 ? "Dengar ini" : `Momen ${n}`,
    title: `Momen terbaik ${n}`,
  });
  const answers = {
    get_output_directories: () => ({ download_dir: "/home/u/Videos/Zedodavivir/Downloads", render_dir: "/home/u/Videos/Zedodavivir" }),
    check_dependencies: () => ({
      worker: true,
      ffmpeg: true,
      ffprobe: true,
      speech_model: true,
      writable_directories: true,
      development_mode: false,
    }),
    cleanup_cache: () => 0,
    shutdown_multistream: () => null,
    get_gpu_tools: () => setup.gpuTools,
    get_ai_configuration: () => ({ base_url: "https://api.example.com/v1", has_api_key: true, audio: false, text_with_timestamp: false }),
    get_disk_free_bytes: () => 500 * 1024 ** 3,
    get_cpu_load: () => ({ cpu: 20 }),
    // A chosen file is a video (the worker's recorded probe of one), unless a view named it as
    // no video (window.__notVideo): then the host's refusal, the worker's own line (recorded by
    // its test). An address is not probed here.
    probe_source_quality: ({ source, sourceMode }) => {
      if (sourceMode !== "local") return null;
      return source === window.__notVideo ? Promise.reject(setup.notVideoProbe.error) : setup.localVideoProbe;
    },
    prefetch_source: () => new Promise(() => {}),
    load_clip_results: ({ metadataPath }) => ({
      metadata_path: metadataPath,
      output_dir: "/home/u/Videos/Zedodavivir/podcast",
      title: "Podcast panjang tentang kreator",
      source_duration: 3600,
      clips: [clip(1), clip(2), clip(3)],
    }),
    load_clip_results_batch: ({ results }) => results.map((request) => ({ ok: true, value: answers.load_clip_results(request) })),
    get_multistream_runtime: () => ({ running: false, safe_capacity: 2, detection: null, active_streams: [], buffer_path: "/tmp/buffer" }),
    multistream_hook_queue_snapshot: () => ({
      seq: 1,
      paused: false,
      concurrency: 2,
      has_settings: true,
      budget: { capacity: 2, active: 0, multistream: 0, dashboard: 0, party: 0 },
      items: [],
    }),
    multistream_hook_queue_set_settings: () => null,
    show_system_notification: () => null,
    get_identity_status: () => ({
      enabled: true,
      authenticated: false,
      mode: "login-required",
      user_id: null,
      email: null,
      display_name: null,
      has_phone: false,
      message: "",
    }),
    get_youtube_session_status: () => ({ browser_available: true, connected: false, browser: "chromium", message: "" }),
    // What the real host answers before any sign-in (recorded by its own test).
    get_youtube_connection_status: () =>
      "error" in setup.youtubeStatus ? Promise.reject(setup.youtubeStatus.error) : setup.youtubeStatus.answer,
    // A local job starts under the recorded run's id; its events come from the real worker's run
    // (walkViews.mjs replays them), and it never ends while the walk looks at it.
    start_local_job: () => setup.running.jobId,
    cancel_job: () => null,
    cancel_prefetch: () => null,
    submit_analysis_decision: () => null,
    // The file chooser picks a video; the worker's channel detection answers as it does with and
    // without yt-dlp (window.__channelAnswer, set by walkViews.mjs).
    // (A file's channel is asked once, so each answer comes with a file of its own.)
    // A folder picked in it is one the program cannot write when a view asks so
    // (window.__folderPick, set by walkViews.mjs): the real host's refusal (recorded by its own test).
    "plugin:dialog|open": ({ options }) => {
      if (options?.directory)
        return window.__folderPick === "unwritable" ? Promise.reject(setup.folderRefused.error) : "/home/u/Videos/Render";
      if (window.__notVideo) return window.__notVideo;
      return window.__channelAnswer === "none" ? "/home/u/Videos/podcast-02.mp4" : "/home/u/Videos/rapat-tim.mp4";
    },
    // Counted, so a view can tell that a Generate asked nothing.
    detect_local_source_channel: () => {
      window.__channelDetections = (window.__channelDetections ?? 0) + 1;
      return window.__channelAnswer === "found" ? setup.channel.found : setup.channel.notFound;
    },
    probe_local_thumbnail: () => Promise.reject("File lokal tidak ditemukan."),
    // No CapCut on this machine: the clip's Edit menu offers only the Edit Workspace.
    has_capcut_draft_folder: () => false,
    prepare_browser_extension: () => "/home/u/.local/share/tarvoni/browser-extension/chrome",
    tiktok_live_status: () => ({ connected: false, saved_at: null }),
    // A view may ask for a failing check (the host's own text of a missing network) or for a
    // release (window.__updateCheck, set by walkViews.mjs).
    check_for_updates: () => {
      if (window.__updateCheck === "offline") return Promise.reject("Could not resolve host: updates.tarvoni.example");
      const release = window.__updateCheck === "release";
      return {
        current_version: "2.0.3",
        latest_version: release ? "2.1.0" : "2.0.3",
        update_available: release,
        minimum_supported_version: "2.0.0",
        mandatory: false,
        files: [],
        changed_files: release ? ["resources/interface.bundle", "bin/tarvoni-worker"] : [],
        download_size_bytes: release ? 48 * 1024 ** 2 : 0,
        release_notes: release ? ["Editor lebih cepat pada layar kecil.", "Perbaikan unggah ke TikTok."] : [],
        published_at: release ? iso(60 * 24) : null,
      };
    },
    begin_identity_login: () => ({ auth_url: "https://accounts.tarvoni.example/authorize?client_id=desktop&state=walk" }),
    cancel_identity_login: () => null,
    delete_job_artifacts: () => new Promise(() => {}),
    // The Edit Workspace's answers, recorded from the real worker (walk.browser.mjs): in its own
    // window, or inside the main window when no window can be opened.
    clip_edit_context: () => editorAnswers.context,
    clip_edit_assets: () => editorAnswers.assets,
    clip_edit_analysis_window: () => ({ samples: [] }),
    clip_effective_framing: () => editorAnswers.framing,
    // A compilation's segment sources, without and with their pictures and sound, found by the
    // file name (the worker's answers recorded beside the compilation).
    source_edit_context: ({ sourcePath, includeAssets }) => {
      const source = editorAnswers.segmentSources.find((entry) => sourcePath.endsWith(`/${entry.source_id}`));
      if (!source) return Promise.reject("Video sumber segmen tidak ditemukan.");
      return includeAssets === false ? source.context : source.assets;
    },
    close_edit_workspace_window: () => null,
    // An editor's re-render: the worker's recorded answer (walkViews.mjs types the range it
    // was rendered with); what the page sent is kept for the view to compare.
    adjust_clip_timing: (args) => {
      window.__renderSent = args;
      return setup.rerender;
    },
    // No Edit Workspace window can be opened: the real host's refusal (recorded by its own test).
    // The pages then show the editor inside the main window.
    open_edit_workspace_window: () => Promise.reject(setup.windowRefused.error),
    // The results folder, and the Quality Gate's verdict as the real worker gives it (recorded).
    prepare_multistream_results: () => "/home/u/Videos/Zedodavivir",
    assess_multistream_clip: () => setup.qualityVerdict,
    "plugin:window|close": () => null,
    // This machine has no gio: no browser or file manager opens (the real opener's refusal,
    // recorded by its own test), and the host's own opening of a folder fails the same way.
    "plugin:opener|open_url": () => Promise.reject(setup.openerRefused.error),
    "plugin:opener|open_path": () => Promise.reject(setup.openerRefused.error),
    "plugin:opener|reveal_item_in_dir": () => Promise.reject(setup.openerRefused.error),
    open_desktop_path: () => Promise.reject(setup.openerRefused.error),
    "plugin:event|listen": ({ event, handler }) => {
      const id = next++;
      listeners.push({ event, handler, id });
      return id;
    },
    "plugin:event|unlisten": () => null,
    "plugin:event|emit": () => null,
    "plugin:window|get_all_windows": () => ["main"],
    "plugin:app|version": () => "2.0.3",
    "plugin:deep-link|get_current": () => null,
  };
  window.__unanswered = new Set();
  window.__TARVONI_SHELL__ = {
    invoke: async (command, args = {}) => {
      const answer = answers[command];
      const known = command.startsWith("plugin:") || hostCommands.includes(command);
      if (!answer || !known) {
        window.__unanswered.add(command);
        throw `Command ${command} not found`;
      }
      return answer(args);
    },
    transformCallback: (fn) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => callbacks.delete(id),
    runCallback: (id, value) => callbacks.get(id)?.(value),
    localFileAddress: (path) => `http://127.0.0.1:9/${encodeURIComponent(path)}`,
    currentWindow: { label: setup.editor ? `editor-${setup.editor.id.replace(/-/g, "")}` : "main" },
    isInsideShell: true,
  };
  window.__emit = (event, payload) => {
    for (const listener of listeners) if (listener.event === event) callbacks.get(listener.handler)?.({ event, id: listener.id, payload });
  };

  // What a creator who has used the program for a while has stored.
  if (sessionStorage.getItem("walk-seeded")) return;
  sessionStorage.setItem("walk-seeded", "1");
  const store = (key, value) => localStorage.setItem(`zedodavivir.${key}`, JSON.stringify(value));
  store("language", setup.language);
  if (setup.editor) {
    // The record the main window leaves for an Edit Workspace window it opens (walkViews.mjs).
    store(`editor-launch:${setup.editor.id}`, setup.editor.launch);
    return;
  }
  store("tutorial-completed", true); // the welcome shows only in its own view
  store("external-content-acknowledged", true);
  // The extension reminder shows only in its own view (walkViews.mjs).
  store("browser-extension-prompt-enabled", false);
  store("multistream-compatibility", { overall: "PASS", safe_capacity: 3, current_available_capacity: 2 });
  const item = (n, status, extra = {}) => ({
    id: `queue-1-${n}-0`,
    label: `Podcast ${n}`,
    source: n % 2 ? "url" : "local",
    value: n % 2 ? `https://www.youtube.com/watch?v=walk${n}` : `/home/u/Videos/podcast-${n}.mp4`,
    resumeKey: `walk-${n}`,
    status,
    progress: status === "completed" ? 100 : status === "processing" ? 42 : 0,
    options: {},
    origin: "dashboard",
    customized: false,
    attempt: 0,
    ...extra,
  });
  // The finished item's compilation, as the worker's "job_completed" of its highlight job left it.
  const { highlight } = setup;
  const compilation = {
    highlightStatus: "completed",
    highlightProgress: 100,
    highlightPath: highlight.path,
    highlightDuration: highlight.duration,
    highlightThumbnail: highlight.thumbnail_path,
    highlightMetadataPath: highlight.metadata_path,
    highlightSegments: highlight.segment_mapping,
  };
  // The queue as a restart left it: a job at work when the program ended, one waiting, and jobs
  // that had finished, failed or been cancelled before (the resume banner offers only the first two).
  store("queue", [
    item(1, "completed", {
      metadataPath: "/home/u/Videos/Zedodavivir/podcast/metadata.json",
      outputDir: "/home/u/Videos/Zedodavivir/podcast",
      ...compilation,
    }),
    // The downloader's own text, shown as a plain sentence with the text under "Rincian teknis".
    item(2, "failed", {
      error:
        "ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or service not known> (caused by URLError(gaierror(-2, 'Name or service not known')))",
    }),
    item(3, "running", { source: "local", value: "/home/u/Videos/podcast-3.mp4" }),
    item(4, "waiting"),
    item(5, "cancelled"),
  ]);
  // One clip of the finished job waiting for YouTube: its file, picture and length those of the
  // worker's recorded clip, its fields as the upload page keeps them once the audience is answered
  // and the Shorts check has run.
  store("upload-queue", [
    {
      id: `upload-${now}-0`,
      clipKey: "job_walk:1",
      path: clip(1).path,
      label: "01 - Podcast panjang tentang kreator",
      durationSec: Math.max(1, Math.round(setup.clip.duration)),
      thumbnail: setup.clip.thumbnail_path,
      platform: "youtube",
      accountId: "UCwalk",
      accountLabel: "Kanal Walk",
      title: clip(1).title,
      description: "Momen terbaik dari podcast panjang. #Shorts",
      publishAt: iso(-6 * 60),
      missed: false,
      status: "waiting",
      progress: 0,
      message: "Menunggu jadwal.",
      asShort: true,
      privacy: "private",
      audience: "no",
      synthetic: false,
      compatibilityChecked: true,
      tiktokMode: "direct",
      tiktokAllowComment: false,
      tiktokAllowDuet: false,
      tiktokAllowStitch: false,
      tiktokCommercial: false,
      tiktokBrandOrganic: false,
      tiktokBrandContent: false,
      tiktokConsentGiven: false,
    },
  ]);
  const record = (n, status, minutesAgo, extra = {}) => ({
    id: `history-${n}`,
    label: `Podcast ${n}`,
    status,
    finishedAt: iso(minutesAgo),
    source: "url",
    aspect: "9:16",
    kind: "clip",
    outputDir: "/home/u/Videos/Zedodavivir/podcast",
    metadataPath: "/home/u/Videos/Zedodavivir/podcast/metadata.json",
    ...extra,
  });
  store("history", [
    record(1, "completed", 28),
    record(2, "failed", 60 * 5, { error: "Video tidak dapat diunduh." }),
    record(3, "completed", 60 * 30, { kind: "multistream" }),
    record(4, "cancelled", 60 * 24 * 9),
  ]);
}
