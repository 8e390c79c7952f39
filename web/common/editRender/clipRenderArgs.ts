// A clip's re-render as the page holds it (`ClipRenderRecord`: the edit's records as they are) and
// as the host's `adjust_clip_timing` takes it (`ClipRenderArgs`: the same keys, the records as JSON
// inside text, the form a window's "edit-workspace-submit" carries and the edit-render queue keeps).
// The two meet only here: `encodeClipRenderArgs` writes the host's form, `decodeClipRenderArgs`
// reads it back with every member checked. `CLIP_RENDER_ARG_KINDS` lists each key with the kind the
// host declares for it; a test compares it with the host's own command table.
import { HOST_COMMANDS, type ArgumentKind } from "../../host";
import type { LayoutMap } from "../layoutMap";
import { isValidLayoutMap } from "../layoutMap";
import {
  isAutomationCorrection,
  isCropKeyframe,
  isExtraFrame,
  isIntroRecord,
  isMusicRecord,
  isSubtitleCue,
  type AutomationCorrection,
  type CropKeyframe,
  type ExtraFrame,
  type IntroRecord,
  type MusicRecord,
  type SubtitleCue,
} from "../editRecords";
import { isPlainObject } from "../storage";

/** The re-render of one clip with the edit's records. */
export interface ClipRenderRecord {
  metadataPath: string;
  clipIndex: number;
  start: number;
  end: number;
  reset: boolean;
  forceRerender: boolean;
  renderOutputDir?: string;
  freeTrim?: boolean;
  keepPrevious?: boolean;
  jobId?: string;
  cropZoom?: number;
  /** Given only when the user placed the frame: without them the clip keeps following its face. */
  cropPanX?: number;
  cropPanY?: number;
  cropKeyframes?: CropKeyframe[];
  automationCorrections?: AutomationCorrection[];
  subtitleCues?: SubtitleCue[];
  /** null: the music (or intro) was removed; absent: left as it was. */
  backgroundMusic?: MusicRecord | null;
  intro?: IntroRecord | null;
  overlays?: ExtraFrame[];
  layoutMap?: LayoutMap;
  subtitleDisplayMode?: string;
  subtitleTargetLanguage?: string;
  subtitleOverride?: string;
}

/** The members that travel as JSON inside text, each with the check its parsed value must pass. */
const RECORD_MEMBERS = {
  cropKeyframes: (value: unknown) => Array.isArray(value) && value.every(isCropKeyframe),
  automationCorrections: (value: unknown) => Array.isArray(value) && value.every(isAutomationCorrection),
  subtitleCues: (value: unknown) => Array.isArray(value) && value.every(isSubtitleCue),
  backgroundMusic: (value: unknown) => value === null || isMusicRecord(value),
  intro: (value: unknown) => value === null || isIntroRecord(value),
  overlays: (value: unknown) => Array.isArray(value) && value.every(isExtraFrame),
  layoutMap: isValidLayoutMap,
} as const satisfies Partial<Record<keyof ClipRenderRecord, (value: unknown) => boolean>>;

type RecordMember = keyof typeof RECORD_MEMBERS;

/** The arguments of `adjust_clip_timing`: the record with its records written as JSON text. */
export type ClipRenderArgs = { [K in keyof ClipRenderRecord]: K extends RecordMember ? string : ClipRenderRecord[K] };

/** Every key of the host's `adjust_clip_timing` with the kind the host decodes it by. */
export const CLIP_RENDER_ARG_KINDS: Readonly<Record<keyof ClipRenderRecord, ArgumentKind>> = HOST_COMMANDS.adjust_clip_timing.args;

// The record's keys are the command's, both ways: a key only one side has does not compile.
type CommandKey = keyof typeof HOST_COMMANDS.adjust_clip_timing.args;
type Unmatched = Exclude<keyof ClipRenderRecord, CommandKey> | Exclude<CommandKey, keyof ClipRenderRecord>;
const sameKeys: [Unmatched] extends [never] ? true : Unmatched = true;
void sameKeys;

const isRecordMember = (key: string): key is RecordMember => key in RECORD_MEMBERS;

/** The host's form of a re-render: each record written as JSON, the other members as they are. */
export function encodeClipRenderArgs(record: ClipRenderRecord): ClipRenderArgs {
  const args: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) {
    if (value === undefined) continue;
    args[key] = isRecordMember(key) ? JSON.stringify(value) : value;
  }
  return args as ClipRenderArgs;
}

function kindFits(kind: string, value: unknown): boolean {
  const base = kind.replace(/\?$/, "");
  if (base === "text") return typeof value === "string";
  if (base === "flag") return typeof value === "boolean";
  if (base === "u64") return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
  return typeof value === "number" && Number.isFinite(value);
}

/**
 * A re-render read back from outside the page's own code (another window's submission): every key
 * the host requires present, each member of its kind and each record parsed and checked. Null
 * when any of it fails; keys the host does not take are dropped.
 */
export function decodeClipRenderArgs(value: unknown): ClipRenderRecord | null {
  if (!isPlainObject(value)) return null;
  const record: Record<string, unknown> = {};
  for (const [key, kind] of Object.entries(CLIP_RENDER_ARG_KINDS)) {
    const member = value[key];
    if (member === undefined || member === null) {
      if (kind.endsWith("?")) continue;
      return null;
    }
    if (!kindFits(kind, member)) return null;
    if (!isRecordMember(key)) {
      record[key] = member;
      continue;
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(member as string);
    } catch {
      return null;
    }
    if (!RECORD_MEMBERS[key](parsed)) return null;
    record[key] = parsed;
  }
  return record as unknown as ClipRenderRecord;
}
