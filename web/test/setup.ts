import { afterEach, beforeEach } from "vitest";
import { cleanup, configure } from "@testing-library/react";
import { setLandedForTests } from "../host/commands";
import { resetIdentityStore } from "../common/identityStore";
import { resetUploadStore } from "../publish/uploadStore";
import { resetUploadRuntime } from "../publish/uploadRuntime";
import { resetExtensionGuide } from "../common/ExtensionGuide";
import { forgetChannelAnswers } from "../dashboard/localChannelQuestion";
import { registerPagePhrases } from "../app/pagePhrases";
import { provideAppPageSlots } from "../app/pageSlots";
import { preloadLazyParts } from "../app/lazyPages";
import { testSlowness } from "./slowness";

// findBy… and waitFor give up after 1 s by default: on a machine shared with the other test
// tiers a page's render can take several times longer than on a quiet one, and the load can grow
// after scripts/run-tests measured its slowness. 15 s, stretched by that slowness (as Vitest's own
// limits are in vite.config.ts); a wait that fails only reports later.
configure({ asyncUtilTimeout: Math.round(15_000 * testSlowness()) });

// jsdom has no canvas, no media playback and no scrolling: it answers these calls with nothing, as
// these stand-ins do, but also prints a notice for each that buries a failing test's report.
if (typeof window !== "undefined") {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
  HTMLMediaElement.prototype.pause = () => {};
  window.scrollTo = (() => {}) as typeof window.scrollTo;
}

// The pages' phrase tables and slots, as the entry point registers them.
registerPagePhrases();
provideAppPageSlots();
// The parts the program fetches when first shown are fetched before any test renders (as after a
// first visit), while the test file is being loaded as their modules were when they were imported
// at start; the lazy parts' own tests load them afresh.
await preloadLazyParts();

// The first-run tutorial welcome is answered, as on a machine in use; its own tests clear it.
beforeEach(() => {
  if (typeof window === "undefined") return;
  window.localStorage.setItem("zedodavivir.tutorial-completed", "true");
  // Likewise the browser extension counts as installed; the reminder's own tests clear it.
  window.localStorage.setItem("zedodavivir.browser-extension-connected", "true");
});

afterEach(() => {
  setLandedForTests([]);
  // The window-wide upload and sign-in state starts afresh in every test.
  resetUploadStore();
  resetUploadRuntime();
  resetIdentityStore();
  resetExtensionGuide();
  forgetChannelAnswers();
  if (typeof window === "undefined") return;
  cleanup();
  window.localStorage.clear();
  delete window.__TARVONI_SHELL__;
});
