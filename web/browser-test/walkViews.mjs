// The views of the page walk, in order: each opens from the view before it (`open`), and a dialog
// closes again (`close`) so the next view starts from its page. Controls are found by role and by
// the program's class names, so the same steps work in both languages.

const PAGE_ORDER = [
  "dashboard",
  "multistream",
  "multistream-results",
  "upload",
  "tutorial",
  "history",
  "configuration",
  "account",
  "whatsnew",
];

/** Shows a page of the sidebar (by its place there, whatever the language). */
async function showPage(page, id) {
  const index = PAGE_ORDER.indexOf(id);
  await page.evaluate((at) => document.querySelectorAll("nav.app-nav .app-nav-link")[at].click(), index);
  await page.waitForFunction(
    (at) => document.querySelectorAll("nav.app-nav .app-nav-link")[at].getAttribute("aria-current") === "page",
    index,
  );
  // Away from the sidebar, which widens under the pointer or the keyboard focus.
  await page.mouse.move(700, 400);
  await page.mouse.move(900, 650);
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForFunction(() => document.querySelector(".app-sidebar").getBoundingClientRect().width < 80);
  await page.evaluate(() => window.scrollTo(0, 0));
}

async function closeDialog(page) {
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").first().waitFor({ state: "detached" });
}

const pageView = (id, ready) => ({
  page: id,
  open: async (page) => {
    await showPage(page, id);
    if (ready) await ready(page);
  },
});

const dialogView = (pageId, dialog, open, close) => ({
  page: pageId,
  dialog,
  open: async (page, language) => {
    await showPage(page, pageId);
    await open(page, language);
  },
  close: close ?? closeDialog,
});

const click = (page, selector) => page.locator(selector).first().click();

/** A dialog of a page opened by clicking the given controls in turn. */
const dialogByClicks = (pageId, dialog, ...selectors) =>
  dialogView(pageId, dialog, async (page) => {
    for (const selector of selectors) await click(page, selector);
    await dialogShown(page);
  });

/**
 * Chooses a video file in the dashboard's source step and presses Generate, the worker's channel
 * detection answering as `answer` ("found" or "none", walkShell.mjs); resolves once the channel
 * dialog shows.
 */
async function generateLocalFile(page, answer) {
  await page.evaluate((chosen) => (window.__channelAnswer = chosen), answer);
  await chooseFileAndGenerate(page);
  await dialogShown(page);
}

async function chooseFileAndGenerate(page) {
  await click(page, ".dashboard-segment >> nth=2");
  await click(page, ".dashboard-file-picker");
  await page.locator(".dashboard-file-picker-chosen").waitFor();
  await click(page, ".dashboard-generate");
}

/**
 * Chooses a file and presses Generate (the stand-in picking `file` when given, else the file of
 * the channel question); resolves once it is queued, failing if its channel was asked about.
 */
async function generateWithoutQuestion(page, file) {
  const before = await page.evaluate((notVideo) => {
    window.__notVideo = notVideo;
    window.__channelAnswer = "none";
    return { asked: window.__channelDetections ?? 0, cards: document.querySelectorAll(".dashboard-queue-card").length };
  }, file);
  await chooseFileAndGenerate(page);
  await page.waitForFunction((cards) => document.querySelectorAll(".dashboard-queue-card").length > cards, before.cards);
  const asked = await page.evaluate(() => window.__channelDetections ?? 0);
  if (asked !== before.asked || (await page.getByRole("dialog").count()) > 0) throw new Error("Generate asked for the file's channel");
  await page.evaluate(() => window.scrollTo(0, 0));
}

/** The configuration page's last tab, where the updates are. */
async function showUpdatesTab(page) {
  await showPage(page, "configuration");
  await click(page, ".configuration-tab >> nth=-1");
}
const dialogShown = (page) => page.getByRole("dialog").first().waitFor();
/** Hands the page, as the host event `event`, each recorded payload of the walk's setup at `path`. */
const replay = (page, event, path) =>
  page.evaluate(
    ([name, at]) => {
      const payloads = at.split(".").reduce((value, key) => value[key], window.__TARVONI_TEST_SETUP__);
      for (const payload of payloads) window.__emit(name, payload);
    },
    [event, path],
  );

/**
 * The state a view is for is there: the first element `selector` shows a text matching `pattern`
 * (else the walk fails naming what it read).
 */
async function expectShown(page, selector, pattern) {
  const element = page.locator(selector).first();
  await element.waitFor();
  const text = (await element.innerText()).replace(/\s+/g, " ").trim();
  if (!pattern.test(text)) throw new Error(`${selector} reads "${text}", not ${pattern}`);
}

/** The error line's text closed again. */
async function closeErrorLine(page) {
  await click(page, ".status-lines .alert-error .button-small");
  await page.locator(".status-lines .alert-error").waitFor({ state: "detached" });
}

/** Chooses the other interface language on the configuration page, then `language` again. */
async function switchLanguageAndBack(page, language) {
  await showPage(page, "configuration");
  for (const chosen of [language === "id" ? "en" : "id", language]) {
    await page.locator("#interface-language").selectOption(chosen);
    await page.waitForFunction((lang) => document.documentElement.lang === lang, chosen);
  }
}

/** The results page with the hook queue's finished clip among its results. */
async function showHookResult(page) {
  await showPage(page, "multistream-results");
  const card = page.locator(".ms-result-card[data-result-id^='hook-']");
  if ((await card.count()) === 0) {
    await page.evaluate(() => window.__emit("multistream-hook-queue", { ...window.__TARVONI_TEST_SETUP__.hookSnapshot, type: "snapshot" }));
  }
  await card.first().waitFor();
}

/** Changes the clip's start in an open Edit Workspace and asks to close it. */
async function askToCloseWithChanges(page) {
  const start = page.locator(".ew-field input").first();
  await start.fill("0:02");
  await start.press("Enter");
  await click(page, ".ew-header [aria-label='Tutup Edit Workspace'], .ew-header [aria-label='Close Edit Workspace']");
  await page.getByRole("alertdialog").waitFor();
}

/** Answers an Edit Workspace's close question by staying. */
async function stayInEditor(page) {
  await click(page, ".ew-dialog .ew-quiet");
  await page.getByRole("alertdialog").waitFor({ state: "detached" });
}

/** The first clip's tile of the results (the compilation's tile, first, has its own editor). */
const CLIP_TILE = ".results-grid .clip-tile:not([data-clip-key^='highlight-'])";

/** Opens the Edit Workspace of the clip of `tile` from its menu (inside the main window). */
async function openClipEditor(page, tile) {
  await click(page, `${tile} .clip-menu > button`);
  await click(page, ".clip-menu-items [role=menuitem] >> nth=-1");
  await page.locator(".edit-workspace-dialog .ew-field input").first().waitFor();
}

/** Opens the details of the clip `key` (a caption toggles them: only when they are closed). */
async function showClipDetails(page, key) {
  const caption = page.locator(`.results-grid .clip-tile[data-clip-key='${key}'] .clip-caption`);
  if ((await caption.getAttribute("aria-expanded")) !== "true") await caption.click();
  await page.locator(".clip-details .clip-details-actions").waitFor();
}

/** The results page with the manager's finished Party Clip among its results. */
async function showPartyResult(page) {
  await showPage(page, "multistream-results");
  if ((await page.locator(".ms-result-card").count()) === 0) await replay(page, "multistream-event", "partyClipReady");
  await page.locator(".ms-result-card").first().waitFor();
}

export const VIEWS = [
  {
    // The reminder to install the browser extension, shown over the dashboard at start while
    // reminders are on.
    page: "dashboard",
    dialog: "extension-reminder",
    open: async (page) => {
      await page.evaluate(() => localStorage.removeItem("zedodavivir.browser-extension-prompt-enabled"));
      await page.reload();
      await dialogShown(page);
    },
    close: async (page) => {
      await closeDialog(page);
      await page.evaluate(() => localStorage.setItem("zedodavivir.browser-extension-prompt-enabled", "false"));
    },
  },
  pageView("dashboard", async (page) => {
    await page.locator(".dashboard-queue-card").first().waitFor();
    // The failed item's outside failure, with the tool's own text unfolded.
    await click(page, ".dashboard-queue-card-failed details summary");
  }),
  {
    // The page loaded again after its process crashed: the host's recorded event, said once on
    // the error line over the stored queue.
    page: "dashboard",
    dialog: "page-restarted",
    open: async (page) => {
      await showPage(page, "dashboard");
      await page.evaluate(() => window.__emit("page-process-restarted", window.__TARVONI_TEST_SETUP__.pageRestarted));
      await expectShown(page, ".status-lines .alert-error", /dimuat ulang|was reloaded/);
    },
    close: closeErrorLine,
  },
  {
    // A finished item's clips, shown under the queue (they stay for the views after it).
    page: "dashboard",
    dialog: "results",
    open: async (page) => {
      await showPage(page, "dashboard");
      await click(page, ".dashboard-queue-card-completed button.button-start");
      await page.locator(".results-grid .clip-tile").first().waitFor();
    },
  },
  {
    // A clip's details (the worker's recorded clip: its trending score, render stages, AI review
    // and source quality); above the clips, the filter of final clips beside the compilation.
    page: "dashboard",
    dialog: "clip-details",
    open: async (page) => {
      await page.locator(".results-filters .button-chip-active").waitFor();
      if ((await page.locator(".clip-details").count()) === 0)
        await click(page, ".results-grid .clip-tile:not([data-clip-key^='highlight-']) .clip-caption");
      await page.locator(".clip-details .clip-details-actions").waitFor();
    },
  },
  dialogByClicks("dashboard", "publish-picker", ".results-header-actions > .button-quiet"),
  {
    // "Folder Hasil" with no file manager on the machine: the error line says the location cannot
    // be opened.
    page: "dashboard",
    dialog: "folder-not-opened",
    open: async (page) => {
      await click(page, ".results-header-actions > .button-quiet >> nth=-2");
      await expectShown(page, ".status-lines .alert-error", /Lokasi tidak dapat dibuka|location could not be opened/i);
    },
    close: closeErrorLine,
  },
  dialogByClicks("dashboard", "delete-results", ".dashboard-queue-card-completed .button-remove", "[role=menu] [role=menuitem]"),
  dialogByClicks("dashboard", "item-config", ".dashboard-queue-card-waiting button.button-small:not([aria-label])"),
  pageView("multistream"),
  ...["content-rights", "first-use"].map((dialog) =>
    dialogView(
      "multistream",
      dialog,
      async (page) => {
        // The dialogs a first live address meets: the content-rights question, then the
        // multi-stream introduction.
        const key = dialog === "content-rights" ? "external-content-acknowledged" : "multistream-tutorial-seen";
        await page.evaluate((name) => localStorage.removeItem(`zedodavivir.${name}`), key);
        if (dialog === "first-use") await page.evaluate(() => localStorage.setItem("zedodavivir.external-content-acknowledged", "true"));
        await page.locator("#multistream-url").fill("https://www.youtube.com/@kanalwalk/live");
        await page.locator("#multistream-url").press("Enter");
        await dialogShown(page);
      },
      async (page) => {
        await closeDialog(page);
        await page.evaluate(() => {
          localStorage.setItem("zedodavivir.external-content-acknowledged", "true");
          localStorage.setItem("zedodavivir.multistream-tutorial-seen", "true");
        });
        await page.locator("#multistream-url").fill("");
      },
    ),
  ),
  pageView("multistream-results"),
  pageView("upload"),
  pageView("tutorial"),
  {
    page: "tutorial",
    dialog: "article",
    open: async (page) => {
      await showPage(page, "tutorial");
      await click(page, ".tutorial-path button");
      await page.locator("article").first().waitFor();
    },
  },
  {
    // The first start's welcome, shown again by forgetting it was answered.
    page: "tutorial",
    dialog: "welcome",
    open: async (page) => {
      await page.evaluate(() => localStorage.removeItem("zedodavivir.tutorial-completed"));
      await page.reload();
      await dialogShown(page);
    },
    close: closeDialog,
  },
  pageView("history"),
  dialogByClicks("history", "confirm", ".history-header > .button-quiet"),
  pageView("configuration", async (page) => {
    // The updates section comes last.
    await page.locator(".configuration-content .update-section").waitFor();
    const last = await page.evaluate(() =>
      document.querySelector(".configuration-content")?.lastElementChild?.getAttribute("data-categories"),
    );
    if (last !== "updates") throw new Error(`the configuration page ends with the section of "${last}", not the updates`);
  }),
  {
    // A render folder picked in the folder dialog that cannot be written: the host's recorded
    // refusal, said on the error line.
    page: "configuration",
    dialog: "folder-refused",
    open: async (page) => {
      await showPage(page, "configuration");
      await page.evaluate(() => (window.__folderPick = "unwritable"));
      await click(page, ".folder-row .button-secondary");
      await expectShown(page, ".status-lines .alert-error", /tidak dapat ditulis|cannot be written/);
    },
    close: async (page) => {
      await page.evaluate(() => (window.__folderPick = undefined));
      await closeErrorLine(page);
    },
  },
  {
    page: "configuration",
    dialog: "updates",
    open: async (page) => {
      await showUpdatesTab(page);
    },
  },
  {
    // The failed update check ("Could not resolve host"), as a plain sentence over the details.
    page: "configuration",
    dialog: "update-error",
    open: async (page) => {
      await showUpdatesTab(page);
      await page.evaluate(() => (window.__updateCheck = "offline"));
      await click(page, ".update-section > .button-quiet");
      await page.locator(".update-section .update-error").waitFor();
    },
    close: async (page) => page.evaluate(() => (window.__updateCheck = undefined)),
  },
  dialogView(
    "configuration",
    "update",
    async (page) => {
      await click(page, ".configuration-tab >> nth=-1");
      await page.evaluate(() => (window.__updateCheck = "release"));
      await click(page, ".update-section > .button-quiet");
      await dialogShown(page);
    },
    async (page) => {
      await closeDialog(page);
      await page.evaluate(() => (window.__updateCheck = undefined));
    },
  ),
  pageView("account"),
  // The sign-in dialog stays open for the view after it (a sign-in waits for the host's outcome
  // once the dialog is closed).
  { ...dialogByClicks("account", "sign-in", ".account-page .button-primary, main .button-primary"), close: async () => {} },
  {
    // "Open" in the sign-in dialog on a machine without a browser: the failure shows in the
    // dialog itself, which stays open for "Copy".
    page: "account",
    dialog: "sign-in-link-failed",
    open: async (page) => {
      await click(page, "[role=dialog] .modal-actions .button-primary");
      await expectShown(page, "[role=dialog] .sign-in-link-error", /Tautan login gagal dibuka|sign-in link could not be opened/);
      // An error reads in the error colour, not in the dialog's grey body text.
      const [error, body] = await page.evaluate(() => [
        getComputedStyle(document.querySelector("[role=dialog] .sign-in-link-error")).color,
        getComputedStyle(document.querySelector("[role=dialog] p:not(.section-label):not(.sign-in-link-error)")).color,
      ]);
      if (error === body) throw new Error(`the sign-in link error is drawn in the body text's colour (${error})`);
    },
    close: closeDialog,
  },
  pageView("whatsnew"),
  // The views below change what the pages show (a clip in the upload queue opened, streams
  // watched, a job running): they come last.
  dialogByClicks("upload", "preview", ".upload-thumb-button"),
  dialogByClicks("upload", "publish-now", ".upload-row-actions .button-primary"),
  // The extension's installation guide from the configuration page, its folder prepared.
  dialogView("configuration", "extension-guide", async (page) => {
    await click(page, ".configuration-tab >> nth=-2");
    await click(page, ".configuration-actions > .button-secondary >> nth=-1");
    await dialogShown(page);
    await click(page, "[role=dialog] .button-primary");
    await page.locator("[role=dialog] code.sign-in-address").waitFor();
  }),
  // The stream map of a watched stream: the real manager's recorded events give the page its
  // streams and their live pictures; choosing "Peta Stream" in a card's layout opens the dialog.
  dialogView("multistream", "stream-map", async (page) => {
    await replay(page, "multistream-event", "streamEvents");
    await page.locator(".stream-card-layout select").first().selectOption("stream_map");
    await dialogShown(page);
    await page.locator(".stream-map-dialog canvas").first().waitFor();
  }),
  // A party of two watched streams and its candidate, from the real manager's recorded events: the
  // party's card and the candidate's card with its layout preview and timeline strip.
  dialogView(
    "multistream",
    "party-candidate",
    async (page) => {
      await replay(page, "multistream-event", "streamEvents");
      await replay(page, "multistream-event", "partyEvents");
      await page.locator("[data-candidate-id]").first().waitFor();
    },
    async () => {},
  ),
  // A live address the manager cannot reach (its recorded events): the card ends failed with the
  // plain sentence, yt-dlp's words unfolded under the technical details.
  dialogView(
    "multistream",
    "unreachable-stream",
    async (page) => {
      await replay(page, "multistream-event", "unreachableStream");
      const card = ".stream-card[data-status=failed]";
      await expectShown(page, `${card} [data-stream-status]`, /Gagal|Failed/);
      await page.locator(`${card} [data-stream-failure=network] .failure-sentence`).waitFor();
      await click(page, `${card} details.failure-details summary`);
    },
    async () => {},
  ),
  {
    // The resume banner answered: only the jobs the restart interrupted run, the failed and the
    // cancelled ones stay; the banner does not come back after a language change.
    page: "dashboard",
    dialog: "resumed",
    open: async (page, language) => {
      await showPage(page, "dashboard");
      await expectShown(page, ".dashboard-resume-banner", /\b2\b/);
      await click(page, ".dashboard-resume-banner .button-primary");
      await page.locator(".dashboard-queue-card-running").waitFor();
      for (const ended of ["failed", "cancelled", "completed"]) await page.locator(`.dashboard-queue-card-${ended}`).waitFor();
      await switchLanguageAndBack(page, language);
      await showPage(page, "dashboard");
      await page.locator(".dashboard-queue-card-running").waitFor();
      if ((await page.locator(".dashboard-resume-banner").count()) > 0) throw new Error("the answered resume banner came back");
    },
  },
  // A job at work: the interrupted local file's job started, and the real worker's recorded
  // events up to its first clip replayed; then its process details.
  dialogView("dashboard", "process-details", async (page) => {
    await page.locator(".dashboard-queue-card-running").waitFor();
    await replay(page, "worker-event", "running.events");
    await click(page, ".dashboard-lane-foot .button-small");
    await dialogShown(page);
  }),
  dialogByClicks("dashboard", "cancel-all", ".dashboard-queue-actions > .button-danger"),
  {
    // The worker's face-identity question about the running job (it does not close on Escape:
    // the walk keeps Face ID on).
    page: "dashboard",
    dialog: "face-identity",
    open: async (page) => {
      await showPage(page, "dashboard");
      await page.evaluate(
        (jobId) => {
          window.__emit("worker-event", {
            type: "analysis_decision_required",
            job_id: jobId,
            decision_id: "decision-walk-1",
            from_mode: "full",
            choices: ["full", "lite", "off"],
            fallback: "lite",
            timeout_seconds: 300,
            reasons: [
              { code: "stalled", minutes: 6.5 },
              { code: "queue_growing", queue_depth: 42 },
            ],
            metrics: {
              minutes_without_progress: 6.5,
              queue_depth: 42,
              eta_seconds: 19800,
              ram_available_mb: 1840,
              last_embedding_age_seconds: 390,
              last_error_kind: "EmbeddingTimeout",
            },
          });
        },
        await page.evaluate(() => window.__TARVONI_TEST_SETUP__.running.jobId),
      );
      await dialogShown(page);
    },
    close: async (page) => {
      await click(page, "[role=dialog] .modal-actions button >> nth=1");
      await page.getByRole("dialog").first().waitFor({ state: "detached" });
    },
  },
  // A local file whose channel the worker found by a search: the confirmation. Declining it
  // asks for the address; skipping that queues the file.
  dialogView(
    "dashboard",
    "channel-confirm",
    (page) => generateLocalFile(page, "found"),
    async (page) => {
      await page.keyboard.press("Escape");
      await page.locator("[role=dialog] input").waitFor();
      await closeDialog(page);
    },
  ),
  // A local file the worker found no channel for: the question.
  dialogView("dashboard", "channel-question", (page) => generateLocalFile(page, "none")),
  // The same file's second Generate: its channel was answered (skipped) on the first, so it is
  // queued without the question.
  dialogView(
    "dashboard",
    "channel-asked-once",
    (page) => generateWithoutQuestion(page),
    async () => {},
  ),
  // A file that is no video (the host's probe refuses it): no question; its job says why.
  dialogView(
    "dashboard",
    "not-a-video",
    (page) => generateWithoutQuestion(page, "/home/u/Videos/catatan-rapat.mp4"),
    async (page) => page.evaluate(() => (window.__notVideo = undefined)),
  ),
  // A finished Party Clip among the multi-stream results (the real manager's recorded
  // "party_clip_ready"), then its editor: no Edit Workspace window can be opened (the host's
  // recorded refusal), so the page shows the result dialog inside the main window.
  { page: "multistream-results", dialog: "party-result", open: showPartyResult },
  dialogView("multistream-results", "result-dialog", async (page) => {
    await showPartyResult(page);
    await click(page, ".ms-result-card button[title^='Edit']");
    await page.locator(".ms-result-dialog").waitFor();
  }),
  // A finished job's clip in its Edit Workspace, which shows inside the main window as no window
  // can be opened.
  dialogView(
    "dashboard",
    "clip-editor",
    async (page) => {
      if ((await page.locator(".results-grid .clip-tile").count()) === 0) {
        await click(page, ".dashboard-queue-card-completed button.button-start");
        await page.locator(".results-grid .clip-tile").first().waitFor();
      }
      await openClipEditor(page, CLIP_TILE);
    },
    async (page) => {
      await click(page, ".edit-workspace-dialog .ew-close");
      await page.locator(".edit-workspace-dialog").waitFor({ state: "detached" });
    },
  ),
  {
    // A clip re-rendered from its Edit Workspace (inside the main window) with the range the
    // worker's recorded answer was rendered with: the answer reaches the clip's row, its details
    // show the new range, and "Terapkan Timing" waits for a change (the old range would undo the
    // trim).
    page: "dashboard",
    dialog: "rerendered-details",
    open: async (page) => {
      await showPage(page, "dashboard");
      const key = await page.locator(CLIP_TILE).first().getAttribute("data-clip-key");
      const { start, end } = await page.evaluate(() => window.__TARVONI_TEST_SETUP__.rerender);
      await openClipEditor(page, `.results-grid .clip-tile[data-clip-key='${key}']`);
      for (const [at, value] of [
        [1, end],
        [0, start],
      ]) {
        const field = page.locator(".edit-workspace-dialog .ew-field input").nth(at);
        await field.fill(String(value));
        await field.press("Enter");
      }
      await click(page, ".edit-workspace-dialog [data-testid=render]");
      await page.locator(".edit-workspace-dialog").waitFor({ state: "detached" });
      const sent = await page.waitForFunction(() => window.__renderSent).then((handle) => handle.jsonValue());
      if (sent.start !== start || sent.end !== end)
        throw new Error(`the editor sent ${sent.start}–${sent.end}, not the recorded ${start}–${end}`);
      await showClipDetails(page, key);
      await expectShown(page, ".clip-details .smart-timing", new RegExp(`Start ${start.toFixed(1)}s.*End ${end.toFixed(1)}s`));
      if (!(await page.locator(".clip-details .smart-timing-actions .button-primary").isDisabled())) {
        throw new Error("Terapkan Timing is enabled on the range just rendered");
      }
    },
  },
  // A clip the hook queue finished (the real program's recorded queue, handed over as its
  // snapshot event): it is one clip of its result folder, so its editor is the clip's Edit
  // Workspace, inside the main window; then the question closing it with changes asks.
  dialogView(
    "multistream-results",
    "hook-clip-editor",
    async (page) => {
      await showHookResult(page);
      await click(page, `.ms-result-card[data-result-id^='hook-'] button[title^='Edit']`);
      await page.locator(".ew-header").waitFor();
      await page.locator(".ew-field input").first().waitFor();
    },
    async () => {},
  ),
  {
    page: "multistream-results",
    dialog: "hook-clip-close-question",
    open: (page) => askToCloseWithChanges(page),
    close: stayInEditor,
  },
  {
    // A clip of the running job as the real worker sent it, cut inside a sentence: its Smart
    // Timing reads its boundary confidence of one half as "Boundary 50%"; the job's figure is one
    // in the header, the lane and the card.
    page: "dashboard",
    dialog: "smart-timing",
    open: async (page) => {
      await showPage(page, "dashboard");
      const key = await page.evaluate(() => {
        const { boundaryHalf, running } = window.__TARVONI_TEST_SETUP__;
        window.__emit("worker-event", { ...boundaryHalf, job_id: running.jobId });
        return `${running.jobId}:${boundaryHalf.clip}`;
      });
      await showClipDetails(page, key);
      await expectShown(page, ".clip-details .smart-timing", /Boundary 50%/);
      // The header, the render lane and the job's card show one figure for the job.
      const figures = await page.evaluate(() =>
        [
          ".processing-percent",
          ".dashboard-lane-active .dashboard-lane-percent",
          ".dashboard-queue-card-running .dashboard-queue-card-progress p",
        ].map((selector) => document.querySelector(selector)?.textContent.match(/(\d+)%\s*$/)?.[1] ?? `none at ${selector}`),
      );
      if (new Set(figures).size !== 1) throw new Error(`the running job's figures differ: ${figures.join(", ")}`);
    },
  },
  {
    // The running job ends as the real worker's run on a source without sound did: its finished
    // card keeps the worker's warning and says that every clip scored 0.
    page: "dashboard",
    dialog: "silent-finished",
    open: async (page) => {
      await showPage(page, "dashboard");
      const card = `.dashboard-queue-card-completed:has(.dashboard-queue-card-warnings)`;
      if ((await page.locator(card).count()) === 0) {
        await page.evaluate(() => {
          const { silentJob, running } = window.__TARVONI_TEST_SETUP__;
          for (const event of silentJob) window.__emit("worker-event", { ...event, job_id: running.jobId });
        });
      }
      await page.locator(`${card} .dashboard-queue-card-warnings li >> nth=1`).waitFor();
      await expectShown(page, `${card} .dashboard-queue-card-warnings li`, /\b0\b/);
      // Its first clip's details: the Smart Timing of the worker's clip, confidence and score 0.
      await showClipDetails(page, `${await page.evaluate(() => window.__TARVONI_TEST_SETUP__.running.jobId)}:1`);
      await expectShown(page, ".clip-details .smart-timing", /Boundary 0% · Quality 0%/);
    },
  },
];

/** An Edit Workspace's tool, chosen on the rail, as a view of its own; back to trimming after it. */
const toolView = (page, tool) => ({
  page,
  dialog: `tool-${tool}`,
  open: async (window) => {
    await click(window, `.ew-rail [data-tool='${tool}']`);
    await window.locator(`.ew-rail [data-tool='${tool}'][aria-selected=true]`).waitFor();
  },
  close: async (window) => {
    await click(window, ".ew-rail [data-tool='trim']");
    await window.locator(".ew-rail [data-tool='trim'][aria-selected=true]").waitFor();
  },
});

// The Edit Workspace window's views: the workspace on a clip, each of its tools, then the question
// closing it with changes asks (a changed start, then the close button).
const CLIP_EDITOR_VIEWS = [
  {
    page: "editor",
    open: async (page) => {
      await page.locator(".ew-header").waitFor();
      await page.locator(".ew-field input").first().waitFor();
    },
  },
  ...["framing", "identity", "subtitle", "audio", "intro", "frames", "versions"].map((tool) => toolView("editor", tool)),
  {
    page: "editor",
    dialog: "close-question",
    open: askToCloseWithChanges,
    close: stayInEditor,
  },
];

// The Highlight compilation's Edit Workspace (sequence mode, over the segment mapping the worker
// recorded), and its close question after a segment change.
const HIGHLIGHT_VIEWS = [
  {
    page: "highlight-editor",
    open: async (page) => {
      await page.locator(".ew-header").waitFor();
    },
  },
  ...["audio", "intro"].map((tool) => toolView("highlight-editor", tool)),
  { page: "highlight-editor", dialog: "close-question", open: askToCloseWithChanges, close: stayInEditor },
];

// A compilation from before the segment mapping: the simple highlight editor, read-only.
const OLD_HIGHLIGHT_VIEWS = [{ page: "highlight-old-editor", open: (page) => page.locator(".ew-highlight-dialog").waitFor() }];

// A Party Clip candidate whose streams' files are not at hand: the party-sync form.
// Then a sync point typed for a stream, and the question closing it with that change asks.
const PARTY_VIEWS = [
  { page: "party-editor", open: (page) => page.locator(".ew-highlight-dialog .ew-party-main").waitFor() },
  {
    page: "party-editor",
    dialog: "close-question",
    open: async (page) => {
      const syncPoint = page.locator(".ew-highlight-dialog .ew-inspector input[type=number][min='0']").first();
      await syncPoint.fill("1");
      await syncPoint.press("Enter");
      await page.keyboard.press("Escape");
      await page.getByRole("alertdialog").waitFor();
    },
    close: stayInEditor,
  },
];

// A multi-stream result in its own window: the result dialog as the window's editor.
const RESULT_VIEWS = [{ page: "result-editor", open: (page) => page.locator(".ms-result-dialog").waitFor() }];

const clipLaunchRecord = (row) => ({ kind: "clip", clip: row, clipKeyValue: `${row.job_id}:${row.clip}`, renderOutputDir: "" });

/** A compilation row as the dashboard makes it from the worker's "job_completed" of a highlight job. */
function highlightRow(completed, withMapping) {
  return {
    clip: 1,
    total_clips: 1,
    stage: "completed",
    progress: 100,
    message: "",
    path: completed.path,
    duration: completed.duration,
    thumbnail_path: completed.thumbnail_path,
    job_id: "highlight-queue-1-1-0",
    job_label: "Podcast 1 — Highlight",
    job_metadata_path: completed.metadata_path,
    job_output_dir: completed.output_dir,
    source_type: "highlight",
    ...(withMapping ? { highlight_segments: completed.segment_mapping } : {}),
  };
}

/**
 * The Edit Workspace windows the walk opens, each with its id, its launch record (made from the
 * recorded data `data` of walk.browser.mjs) and its views.
 */
export const EDITOR_WINDOWS = [
  {
    id: "3f2504e0-4f89-41d3-9a0c-0305e82c3301",
    launch: (data) =>
      clipLaunchRecord({
        ...data.clip,
        job_id: "job_walk",
        job_label: "Podcast panjang tentang kreator",
        job_metadata_path: "/home/u/Videos/Zedodavivir/podcast/metadata.json",
        job_output_dir: "/home/u/Videos/Zedodavivir/podcast",
      }),
    views: CLIP_EDITOR_VIEWS,
  },
  {
    id: "3f2504e0-4f89-41d3-9a0c-0305e82c3302",
    launch: (data) => ({ ...clipLaunchRecord(highlightRow(data.highlight, true)), kind: "highlight", renderOutputDir: undefined }),
    views: HIGHLIGHT_VIEWS,
  },
  {
    id: "3f2504e0-4f89-41d3-9a0c-0305e82c3303",
    launch: (data) => ({ ...clipLaunchRecord(highlightRow(data.highlight, false)), kind: "highlight", renderOutputDir: undefined }),
    views: OLD_HIGHLIGHT_VIEWS,
  },
  {
    id: "3f2504e0-4f89-41d3-9a0c-0305e82c3304",
    launch: (data) => ({ kind: "party_sync", candidate: data.partyCandidate }),
    views: PARTY_VIEWS,
  },
  {
    id: "3f2504e0-4f89-41d3-9a0c-0305e82c3305",
    launch: async (data) => ({ kind: "multistream", result: await data.partyResult() }),
    views: RESULT_VIEWS,
  },
];
