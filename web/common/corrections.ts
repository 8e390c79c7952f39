// The local corrections dataset: every correction of an automatic decision becomes one record
// of the automatic and the corrected value, newest first, at most 500, kept on this device.
// Recording never blocks the correction: a record whose write fails waits in this window's
// memory until the user saves it again.
import { STORAGE_KEYS, isPlainObject, readStored, readText, removeStored, storeNow, storeText } from "./storage";

export const CORRECTIONS_LIMIT = 500;

export type CorrectionType =
  | "clip_boundary"
  | "highlight_boundary"
  | "keep_clip"
  | "reject_clip"
  | "crop_frame"
  | "subtitle_text"
  | "layout_region"
  | "active_speaker";

export interface CorrectionIdentity {
  job_id?: string;
  job_label?: string;
  source_fingerprint?: string;
  clip_index?: number;
  candidate_id?: string;
  timeline_index?: number;
}

/** What a view gives: everything but the fields the store sets itself. */
export interface CorrectionFields {
  identity: CorrectionIdentity;
  type: CorrectionType;
  range: { start: number; end: number };
  automatic: unknown;
  corrected: unknown;
  confidence?: number;
  evidence?: string;
  algorithm_version: string;
  [extra: string]: unknown;
}

export interface CorrectionRecord extends CorrectionFields {
  schema_version: 1;
  id: string;
  created_at: string;
  updated_at: string;
  opt_in_shared: boolean;
}

export interface CorrectionsExport {
  schema_version: 1;
  exported_at: string;
  entries: Record<string, unknown>[];
}

/** The message the main window shows when a record could not be written. */
export const CORRECTION_UNSAVED =
  "Koreksi tercatat tetapi belum tersimpan ke dataset lokal (render tetap berjalan). Buka Konfigurasi > Dataset Koreksi untuk mencoba menyimpan ulang.";

/** djb2 over UTF-16 code units, as 8 lower-case hexadecimal digits. */
export function djb2Hex(text: string): string {
  let hash = 5381;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 33) + text.charCodeAt(i)) >>> 0;
  return hash.toString(16).padStart(8, "0");
}

/** The fingerprint of a job's source: its label and its metadata path. */
export function jobSourceFingerprint(jobLabel?: string | null, metadataPath?: string | null): string {
  return djb2Hex(`${jobLabel ?? ""}|${metadataPath ?? ""}`);
}

/** The fingerprint of a multi-stream party candidate: the party's title and id. */
export function partySourceFingerprint(partyTitle?: string | null, partyId?: string | null): string {
  return djb2Hex(`${partyTitle ?? ""}|${partyId ?? ""}`);
}

const ID_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

function randomSuffix(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => ID_ALPHABET[b % ID_ALPHABET.length]).join("");
}

export interface CorrectionsStoreOptions {
  now?: () => Date;
  suffix?: () => string;
}

/**
 * One window's view of the dataset. The stored list is read afresh for every write, count and
 * export, so records written by other windows are always included.
 */
export class CorrectionsStore {
  private pending: CorrectionRecord[] = [];
  private readonly now: () => Date;
  private readonly suffix: () => string;

  constructor(options: CorrectionsStoreOptions = {}) {
    this.now = options.now ?? (() => new Date());
    this.suffix = options.suffix ?? randomSuffix;
  }

  /** The stored list: not an array gives an empty list; non-object entries are dropped. */
  list(): Record<string, unknown>[] {
    return readStored<unknown[]>(STORAGE_KEYS.corrections, []).filter(isPlainObject);
  }

  sharedConsent(): boolean {
    return readText(STORAGE_KEYS.correctionsSharedConsent) === "true";
  }

  setSharedConsent(on: boolean): boolean {
    return storeText(STORAGE_KEYS.correctionsSharedConsent, on ? "true" : "false");
  }

  pendingCount(): number {
    return this.pending.length;
  }

  /** Records one correction; false when it could not be written and waits in memory. */
  record(fields: CorrectionFields): boolean {
    const time = this.now().toISOString();
    const record = {
      schema_version: 1,
      id: `corr-${time}-${this.suffix()}`,
      ...fields,
      created_at: time,
      updated_at: time,
      opt_in_shared: this.sharedConsent(),
    } as CorrectionRecord;
    if (this.writeInFront(record)) return true;
    this.pending.push(record);
    return false;
  }

  /** Writes the waiting records, oldest first, until one fails; answers how many still wait. */
  retryPending(): number {
    while (this.pending.length > 0) {
      if (!this.writeInFront(this.pending[0])) break;
      this.pending.shift();
    }
    return this.pending.length;
  }

  exportObject(): CorrectionsExport {
    return { schema_version: 1, exported_at: this.now().toISOString(), entries: this.list() };
  }

  /** The text of the export file: JSON with two-space indentation. */
  exportText(): string {
    return JSON.stringify(this.exportObject(), null, 2);
  }

  /** Forgets the waiting records and removes the stored list (a refused removal keeps it). */
  clear(): void {
    this.pending = [];
    removeStored(STORAGE_KEYS.corrections);
  }

  private writeInFront(record: CorrectionRecord): boolean {
    return storeNow(STORAGE_KEYS.corrections, [record, ...this.list()].slice(0, CORRECTIONS_LIMIT));
  }
}

let windowStore: CorrectionsStore | null = null;

/** This window's store (each window keeps its own waiting records). */
export function correctionsStore(): CorrectionsStore {
  return (windowStore ??= new CorrectionsStore());
}

export const recordCorrection = (fields: CorrectionFields): boolean => correctionsStore().record(fields);
export const pendingCorrections = (): number => correctionsStore().pendingCount();
export const retryPendingCorrections = (): number => correctionsStore().retryPending();
export const correctionsList = (): Record<string, unknown>[] => correctionsStore().list();
export const exportCorrections = (): string => correctionsStore().exportText();
export const clearCorrections = (): void => correctionsStore().clear();
