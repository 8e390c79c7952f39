// What a page offers to the pages beside it. The contract lives here, the implementation stays in
// its page's folder, and the app fills the slots at start (`providePageSlots`), so a page shows or
// calls another page's part without importing that page.
import type { ComponentType } from "react";
import type { EditorLaunch } from "./editorLaunch";
import type { PublishCandidate } from "./publishCandidate";

export interface InWindowEditorProps {
  launch: EditorLaunch;
  busy: boolean;
  onClose(): void;
  onEscape?: () => void;
}

export interface MultiStreamResultEditorProps {
  editorId: string;
  result: Record<string, unknown>;
  onClose(): void;
}

export interface PageSlots {
  /** The Edit Workspace inside the main window (editor). */
  InWindowEditor: ComponentType<InWindowEditorProps>;
  /** The editor window of a multi-stream result (multistream). */
  MultiStreamResultEditor: ComponentType<MultiStreamResultEditorProps>;
  /** The dashboard's clip results (results). */
  ResultsPanel: ComponentType;
  /** The configuration page's update section (updates) and TikTok Live card (multistream). */
  UpdatesSection: ComponentType;
  TikTokLiveCard: ComponentType<{ compact?: boolean }>;
  /** Opens the publish picker for finished clips (publish). */
  openPublishPicker(candidates: PublishCandidate[]): void;
}

let slots: PageSlots | null = null;

export function providePageSlots(next: PageSlots): void {
  slots = next;
}

function slot<K extends keyof PageSlots>(name: K): PageSlots[K] {
  if (!slots) throw new Error(`${name}: the page slots are not provided yet`);
  return slots[name];
}

export function InWindowEditor(props: InWindowEditorProps) {
  const Editor = slot("InWindowEditor");
  return <Editor {...props} />;
}

export function MultiStreamResultEditor(props: MultiStreamResultEditorProps) {
  const Editor = slot("MultiStreamResultEditor");
  return <Editor {...props} />;
}

export function ResultsPanel() {
  const Panel = slot("ResultsPanel");
  return <Panel />;
}

export function UpdatesSection() {
  const Section = slot("UpdatesSection");
  return <Section />;
}

export function TikTokLiveCard(props: { compact?: boolean }) {
  const Card = slot("TikTokLiveCard");
  return <Card {...props} />;
}

export function openPublishPicker(candidates: PublishCandidate[]): void {
  slot("openPublishPicker")(candidates);
}
