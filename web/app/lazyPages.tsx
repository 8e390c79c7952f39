// The parts of an "index.html" window that its start does not need (the account page stays: it is
// small, and its sign-in dialog is part of the main window's frame). The hidden main window holds
// only the dashboard until the user goes elsewhere, so while the splash shows the page parses a
// fraction of the interface. Each part is a script file of its own (served from the embedded
// table like every other file) fetched when first shown; its style sheets are not: they come with
// the main style sheet (pageStyles.ts), so a part never draws unstyled.
//
// Each part is made once, here, and is always the same element tree: a Suspense boundary of its
// own around the lazy component. Nothing above it waits, and when the script has come (or was
// fetched before) the part is the same component it was while loading, so it is never mounted a
// second time by a re-render.
import { Suspense, lazy, type ComponentType } from "react";

export interface LazyPart<P> {
  Component: ComponentType<P>;
  /** Fetches the part's script now; once it has come the part draws without waiting a frame. */
  preload(): Promise<void>;
}

export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>): LazyPart<P> {
  let loaded: { default: ComponentType<P> } | null = null;
  let pending: Promise<{ default: ComponentType<P> }> | null = null;
  const fetchPart = () =>
    (pending ??= load().then(
      (component) => (loaded = { default: component }),
      (failure: unknown) => {
        // A failed fetch leaves the next preload free to try again (the part shown stays failed:
        // the window's recovery guard offers the reload).
        pending = null;
        throw failure;
      },
    ));
  // A part already fetched answers at once: React reads a thenable that settles when asked
  // without suspending. Seen from outside it takes the part's own props (the parts take no ref).
  const Deferred = lazy(() =>
    loaded
      ? ({ then: (settle: (part: { default: ComponentType<P> }) => void) => settle(loaded!) } as unknown as Promise<{
          default: ComponentType<P>;
        }>)
      : fetchPart(),
  ) as unknown as ComponentType<P>;
  function Component(props: P) {
    return (
      <Suspense fallback={null}>
        <Deferred {...props} />
      </Suspense>
    );
  }
  Component.displayName = "LazyPart";
  return {
    Component,
    preload: () => fetchPart().then(() => undefined),
  };
}

const editorRoot = lazyPart(() => import("../editor/EditorRoot").then((m) => m.EditorRoot));
const captionPresetSheet = lazyPart(() => import("../editor/tools/subtitle/CaptionPresetSheet").then((m) => m.CaptionPresetSheet));
const inWindowEditor = lazyPart(() => import("../editor/InWindowEditor").then((m) => m.InWindowEditor));
const multiStreamResultEditor = lazyPart(() =>
  import("../multistream/resultEditor/MultiStreamResultEditor").then((m) => m.MultiStreamResultEditor),
);
const multistreamPage = lazyPart(() => import("../multistream/MultistreamPage").then((m) => m.MultistreamPage));
const resultsPage = lazyPart(() => import("../multistream/results/ResultsPage").then((m) => m.ResultsPage));
const uploadPage = lazyPart(() => import("../publish/UploadPage").then((m) => m.UploadPage));
const tutorialPage = lazyPart(() => import("../tutorials/TutorialPage").then((m) => m.TutorialPage));
const configurationPage = lazyPart(() => import("../configuration/ConfigurationPage").then((m) => m.ConfigurationPage));
const historyPage = lazyPart(() => import("../history/HistoryPage").then((m) => m.HistoryPage));
const whatsNewPage = lazyPart(() => import("../whatsnew/WhatsNewPage").then((m) => m.WhatsNewRoute));

export const EditorRoot = editorRoot.Component;
export const CaptionPresetSheet = captionPresetSheet.Component;
export const InWindowEditor = inWindowEditor.Component;
export const MultiStreamResultEditor = multiStreamResultEditor.Component;
export const MultistreamPage = multistreamPage.Component;
export const ResultsPage = resultsPage.Component;
export const UploadPage = uploadPage.Component;
export const TutorialPage = tutorialPage.Component;
export const ConfigurationPage = configurationPage.Component;
export const HistoryPage = historyPage.Component;
export const WhatsNewRoute = whatsNewPage.Component;

const ALL_PARTS: readonly LazyPart<never>[] = [
  editorRoot,
  captionPresetSheet,
  inWindowEditor,
  multiStreamResultEditor,
  multistreamPage,
  resultsPage,
  uploadPage,
  tutorialPage,
  configurationPage,
  historyPage,
  whatsNewPage,
] as unknown as LazyPart<never>[];

/** Fetches every part now (the interface tests render pages at once, as after a first visit). */
export async function preloadLazyParts(): Promise<void> {
  await Promise.all(ALL_PARTS.map((part) => part.preload()));
}
