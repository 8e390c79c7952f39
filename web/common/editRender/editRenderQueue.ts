// The main window's edit-render queue: edited clips re-rendered one at a time through the host's
// `adjust_clip_timing`, each clip key with its render state, its newest waiting argument set
// (kept after a failure or a cancel for a retry) and the job ids already used.
import { isHostError } from "../../host";
import { newEditJobId } from "./editJobId";

export type EditRenderStateName = "preparing" | "queued" | "rendering" | "done" | "failed" | "canceled";

export const EDIT_RENDER_LABELS: Readonly<Record<EditRenderStateName, string>> = {
  preparing: "Menyiapkan",
  queued: "Dalam antrean",
  rendering: "Merender",
  done: "Selesai",
  failed: "Gagal",
  canceled: "Dibatalkan",
};

export interface EditRenderState {
  state: EditRenderStateName;
  jobId?: string;
  error?: string;
}

export type RenderArgs = Record<string, unknown>;

export const CANCELED_BEFORE_START = "Dibatalkan sebelum mulai. Hasil klip sebelumnya tetap utuh.";
export const DONE_CLEAR_MS = 2500;
const MULTISTREAM_PREFIX = "multistream:";

export interface EditRenderDeps {
  invoke(command: "adjust_clip_timing" | "cancel_active_render", args: RenderArgs): Promise<unknown>;
  /** Forgets the clip key's editor draft. */
  removeDraft(key: string): void;
  /** Puts the re-rendered clip into the dashboard's results. */
  replaceClip(key: string, answer: Record<string, unknown>): void;
  /** Updates a multi-stream result from a re-render of its clip (when that page is part of the build). */
  updateMultistreamResult?(resultId: string, patch: Record<string, unknown>): void;
  showError(text: string): void;
  later(run: () => void, ms: number): void;
  newJobId?(): string;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : typeof error === "string" ? error : String(error));

/** The same edit: equal argument sets, whatever job id each carries. */
function sameEdit(a: RenderArgs, b: RenderArgs): boolean {
  if (a === b) return true;
  const { jobId: _a, ...restA } = a;
  const { jobId: _b, ...restB } = b;
  return JSON.stringify(restA) === JSON.stringify(restB);
}

/** The multi-stream result of a clip key whose job id is "multistream:<id>", else null. */
export function multistreamResultId(key: string): string | null {
  if (!key.startsWith(MULTISTREAM_PREFIX)) return null;
  const cut = key.lastIndexOf(":");
  return cut > MULTISTREAM_PREFIX.length - 1 ? key.slice(MULTISTREAM_PREFIX.length, cut) : null;
}

function multistreamPatch(answer: Record<string, unknown>): Record<string, unknown> {
  const patch: Record<string, unknown> = { trim_start: undefined, trim_end: undefined };
  for (const field of ["path", "duration", "start", "end", "text"]) if (answer[field] !== undefined) patch[field] = answer[field];
  return patch;
}

export class EditRenderQueue {
  private states: Readonly<Record<string, EditRenderState>> = {};
  private order: string[] = [];
  private readonly pending = new Map<string, RenderArgs>();
  private readonly used = new Set<string>();
  private running = false;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: EditRenderDeps) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Every clip key's render state (a new object after each change). */
  getStates = (): Readonly<Record<string, EditRenderState>> => this.states;

  stateOf(key: string): EditRenderState | undefined {
    return this.states[key];
  }

  /** A clip whose render is waiting, running or just finished: its other actions must wait. */
  isBusy(key: string): boolean {
    const state = this.states[key]?.state;
    return state !== undefined && state !== "failed" && state !== "canceled";
  }

  /** The waiting argument set of a clip key (tests and the card's tooltip). */
  pendingOf(key: string): RenderArgs | undefined {
    return this.pending.get(key);
  }

  waiting(): readonly string[] {
    return [...this.order];
  }

  enqueue(key: string, args: RenderArgs): void {
    this.pending.set(key, args);
    this.clearSettled(key);
    if (!this.order.includes(key)) this.order.push(key);
    this.relabel();
    void this.run();
  }

  retry(key: string): void {
    if (!this.pending.has(key)) return;
    this.clearSettled(key);
    if (!this.order.includes(key)) this.order.push(key);
    this.relabel();
    void this.run();
  }

  async cancel(key: string): Promise<void> {
    const current = this.states[key];
    if (current?.state === "queued") {
      this.order = this.order.filter((k) => k !== key);
      const jobId = this.pending.get(key)?.jobId;
      if (typeof jobId === "string" && jobId) this.used.add(jobId);
      this.setState(key, { state: "canceled", error: CANCELED_BEFORE_START });
      this.relabel();
      return;
    }
    if (current?.state === "rendering" && current.jobId) {
      try {
        await this.deps.invoke("cancel_active_render", { jobId: current.jobId, kind: "clip_timing" });
      } catch (error) {
        if (!isHostError(error, "already_finished")) this.deps.showError(`Render gagal dibatalkan: ${errorText(error)}`);
      }
    }
  }

  /** A settled state (done, failed, canceled) gives way to the new wait. */
  private clearSettled(key: string): void {
    const state = this.states[key]?.state;
    if (state === "done" || state === "failed" || state === "canceled") this.setState(key, null);
  }

  private setState(key: string, state: EditRenderState | null): void {
    const next = { ...this.states };
    if (state) next[key] = state;
    else delete next[key];
    this.states = next;
    for (const listener of [...this.listeners]) listener();
  }

  private relabel(): void {
    this.order.forEach((key, position) => {
      const state = this.states[key];
      if (state?.state === "rendering" || state?.state === "done") return;
      const label = position === 0 ? "preparing" : "queued";
      if (state?.state !== label) this.setState(key, { state: label, jobId: state?.jobId });
    });
  }

  private freshJobId(): string {
    const make = this.deps.newJobId ?? (() => newEditJobId());
    let id = make();
    while (this.used.has(id)) id = make();
    return id;
  }

  private async run(): Promise<void> {
    if (this.running) return;
    this.running = true;
    try {
      while (this.order.length > 0) {
        const key = this.order[0]!;
        const args = this.pending.get(key);
        if (!args) {
          this.order.shift();
          this.relabel();
          continue;
        }
        const wanted = args.jobId;
        const jobId = typeof wanted === "string" && wanted && !this.used.has(wanted) ? wanted : this.freshJobId();
        this.used.add(jobId);
        this.setState(key, { state: "rendering", jobId });
        let again = false;
        try {
          const answer = ((await this.deps.invoke("adjust_clip_timing", { ...args, jobId })) ?? {}) as Record<string, unknown>;
          again = this.succeeded(key, args, jobId, answer);
        } catch (error) {
          this.failed(key, jobId, errorText(error));
        }
        const at = this.order.indexOf(key);
        if (at >= 0) this.order.splice(at, 1);
        if (again && !this.order.includes(key)) this.order.push(key);
        this.relabel();
      }
    } finally {
      this.running = false;
    }
  }

  /** Answers whether a newer edit of the clip still waits (it then renders again). */
  private succeeded(key: string, sent: RenderArgs, jobId: string, answer: Record<string, unknown>): boolean {
    this.deps.replaceClip(key, answer);
    const resultId = multistreamResultId(key);
    if (resultId !== null) this.deps.updateMultistreamResult?.(resultId, multistreamPatch(answer));
    const latest = this.pending.get(key);
    // A newer edit queued while this one rendered: it and the clip's draft stay until it renders.
    if (latest && !sameEdit(latest, sent)) {
      this.setState(key, { state: "queued" });
      return true;
    }
    this.pending.delete(key);
    this.deps.removeDraft(key);
    const done: EditRenderState = { state: "done", jobId };
    this.setState(key, done);
    this.deps.later(() => {
      if (this.states[key] === done) this.setState(key, null);
    }, DONE_CLEAR_MS);
    return false;
  }

  private failed(key: string, jobId: string, error: string): void {
    this.setState(key, { state: error.includes("dibatalkan") ? "canceled" : "failed", jobId, error });
    if (multistreamResultId(key) !== null) this.deps.showError(`Render Ulang hasil Multi-Stream gagal: ${error}`);
  }
}
