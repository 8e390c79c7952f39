// What every tool panel of the inspector gets from the workspace: the edit, a way to change it
// (a patch of the members that changed), the editing context, the playhead and a seek, and the
// workspace's transient status line.
import type { EditContext, EditValues } from "../edit/types";

export interface ToolPanelProps {
  edit: EditValues;
  onChange(patch: Partial<EditValues>): void;
  context: EditContext;
  playhead: number;
  seek(t: number): void;
  status(message: string): void;
}

/** The clip the workspace edits, as far as the tools need it. */
export interface ToolClip {
  metadataPath: string;
  clipIndex: number;
  renderOutputDir: string;
  jobLabel: string;
  text: string;
}
