// The parts of an "index.html" window that its start does not need: the hidden main window holds
// only the dashboard until the user goes elsewhere, so the page parses a fraction of the interface
// while the splash shows. Each part is its own script file, fetched from the embedded table when
// first shown; once fetched it draws at once, without a waiting frame.
import { Suspense, lazy, type ComponentType } from "react";

interface LazyPart<P> {
  Component: ComponentType<P>;
  preload(): Promise<void>;
}

function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>): LazyPart<P> {
  let loaded: ComponentType<P> | null = null;
  let pending: Promise<void> | null = null;
  const preload = () =>
    (pending ??= load().then(
      (component) => {
        loaded = component;
      },
      (failure: unknown) => {
        pending = null;
        throw failure;
      },
    ));
  // Seen from outside it takes the part's own props (the parts take no ref).
  const Deferred = lazy(() => preload().then(() => ({ default: loaded as ComponentType<P> }))) as unknown as ComponentType<P>;
  function Component(props: P) {
    const Ready = loaded;
    if (Ready) return <Ready {...props} />;
    return (
      <Suspense fallback={null}>
        <Deferred {...props} />
      </Suspense>
    );
  }
  return { Component, preload };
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

export const EditorRoot = editorRoot.Component;
export const CaptionPresetSheet = captionPresetSheet.Component;
export const InWindowEditor = inWindowEditor.Component;
export const MultiStreamResultEditor = multiStreamResultEditor.Component;
export const MultistreamPage = multistreamPage.Component;
export const ResultsPage = resultsPage.Component;
export const UploadPage = uploadPage.Component;
export const TutorialPage = tutorialPage.Component;
export const ConfigurationPage = configurationPage.Component;

/** Fetches every part now (the interface tests render pages at once, as after a first visit). */
export async function preloadLazyParts(): Promise<void> {
  await Promise.all(
    [editorRoot, captionPresetSheet, inWindowEditor, multiStreamResultEditor, multistreamPage, resultsPage, uploadPage, tutorialPage, configurationPage].map(
      (part) => part.preload(),
    ),
  );
}
