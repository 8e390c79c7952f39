// The results panel's state and its clip actions: loading a finished result, Smart Timing,
// review (approval and the rejection that deletes the file), version restore, CapCut, removing a
// row and opening locations. The rows themselves live in the dashboard store (worker events add
// them there); this class changes them only through `updateClipRows`. One clip action runs at
// a time (the busy key).
import { jobSourceFingerprint } from "../corrections";
import { errorText } from "../format";
import { readLanguage } from "../language";
import { automaticBounds, clipKey, keepJobFields, replaceJobRows, rowsFromLoadedResults, timingRefusal, type ClipRow } from "../clipRows";
import { openLocation } from "./openLocation";
import { INITIAL_PANEL, type PanelState, type ResultsDeps } from "./resultsPanelState";

function num(value: unknown): number | undefined {
  if (value === null || value === undefined || value === "") return undefined;
  const n = Number(value);
  return Number.isFinite(n) ? n : undefined;
}

const lastPart = (path: string) => path.split(/[\\/]/).pop() ?? path;

export class ResultsActions {
  private state: PanelState = INITIAL_PANEL;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: ResultsDeps) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): PanelState => this.state;

  set(patch: Partial<PanelState>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  private renderFolder(row: ClipRow): string | undefined {
    return row.job_output_dir || this.deps.renderOutputDir() || undefined;
  }

  rows(): ClipRow[] {
    return this.deps.rows();
  }

  private replaceRow(key: string, update: (row: ClipRow) => ClipRow): void {
    this.deps.updateRows((rows) => rows.map((row) => (clipKey(row) === key ? update(row) : row)));
  }

  private identity(row: ClipRow) {
    return {
      job_id: row.job_id,
      job_label: row.job_label,
      clip_index: row.clip,
      source_fingerprint: jobSourceFingerprint(row.job_label, row.job_metadata_path),
    };
  }

  togglePlaying(row: ClipRow): void {
    const key = clipKey(row);
    this.set({ playingKey: this.state.playingKey === key ? null : key });
  }

  toggleDetails(row: ClipRow): void {
    const key = clipKey(row);
    this.set({ selectedKey: this.state.selectedKey === key ? null : key });
  }

  /**
   * The clips of jobs that finished before the window loaded (the restored queue's completed
   * items), added to the list without a notice or a selection, in the queue's order, all read in
   * one call. A result that cannot be read any more is left out quietly: History still names it.
   */
  async restoreFinishedJobs(records: ReadonlyArray<{ metadataPath: string; outputDir?: string; label: string }>): Promise<void> {
    if (records.length === 0) return;
    const folder = this.deps.renderOutputDir();
    let answers: Array<{ ok: boolean; value?: unknown }>;
    try {
      // One call for them all: the host resolves each render folder once for the batch.
      answers = await this.deps.invoke("load_clip_results_batch", {
        results: records.map((record) => {
          const root = record.outputDir || folder;
          return { metadataPath: record.metadataPath, ...(root ? { renderOutputDir: root } : {}) };
        }),
      });
    } catch {
      return;
    }
    records.forEach((record, index) => {
      const answer = answers[index];
      // Moved or deleted since: nothing to show.
      if (!answer?.ok) return;
      const loaded = rowsFromLoadedResults((answer.value ?? {}) as Record<string, unknown>, record.label);
      // Rows the job already has (it was loaded meanwhile) stay as they are.
      this.deps.updateRows((rows) =>
        rows.some((row) => row.job_id === loaded.jobId) ? rows : replaceJobRows(rows, loaded.jobId, loaded.rows),
      );
      if (!this.state.currentOutputDir && loaded.outputDir) this.set({ currentOutputDir: loaded.outputDir });
    });
  }

  clearPanel(): void {
    this.deps.updateRows(() => []);
    this.set({ selectedKey: null, playingKey: null });
  }

  removeRow(row: ClipRow): void {
    const key = clipKey(row);
    this.deps.updateRows((rows) => rows.filter((r) => clipKey(r) !== key));
    this.set({
      playingKey: this.state.playingKey === key ? null : this.state.playingKey,
      selectedKey: this.state.selectedKey === key ? null : this.state.selectedKey,
    });
  }

  async loadResults(record: { metadataPath?: string; outputDir?: string; label?: string }): Promise<void> {
    if (!record.metadataPath) {
      this.deps.showError("Metadata hasil belum tersedia.");
      return;
    }
    this.set({ loadingPath: record.metadataPath });
    this.deps.showError(null);
    try {
      const folder = record.outputDir || this.deps.renderOutputDir();
      const answer = await this.deps.invoke("load_clip_results", {
        metadataPath: record.metadataPath,
        ...(folder ? { renderOutputDir: folder } : {}),
      });
      const loaded = rowsFromLoadedResults((answer ?? {}) as Record<string, unknown>, record.label ?? "");
      this.deps.updateRows((rows) => replaceJobRows(rows, loaded.jobId, loaded.rows));
      this.deps.setDraft(null, null);
      this.set({
        currentJobId: loaded.jobId,
        currentTitle: loaded.title,
        currentMetadataPath: loaded.metadataPath,
        currentOutputDir: loaded.outputDir,
        sourceDuration: loaded.sourceDuration,
        sourceQuality: loaded.sourceQuality ?? this.state.sourceQuality,
        selectedKey: loaded.rows[0] ? clipKey(loaded.rows[0]) : null,
      });
      this.deps.showNotice(reloadedNotice(loaded.rows.length, loaded.title));
      this.deps.showDashboard();
    } catch (error) {
      this.deps.showError(`Hasil clip tidak dapat dibuka kembali: ${errorText(error)}`);
    } finally {
      this.set({ loadingPath: null });
    }
  }

  async applyTiming(row: ClipRow, reset: boolean, force: boolean): Promise<void> {
    const key = clipKey(row);
    const draft = this.deps.draft(key);
    const refusal = timingRefusal(row, draft, { reset, force, sourceDuration: this.state.sourceDuration });
    if (refusal || !draft) {
      this.deps.showError(refusal);
      return;
    }
    this.set({ busyKey: key });
    this.deps.showError(null);
    const auto = automaticBounds(row, draft);
    if (!reset) {
      this.deps.recordCorrection({
        identity: this.identity(row),
        type: row.source_type === "highlight" ? "highlight_boundary" : "clip_boundary",
        range: draft,
        automatic: auto,
        corrected: draft,
        confidence: num(row.boundary_confidence),
        algorithm_version: "smart-timing",
      });
    }
    try {
      const folder = this.renderFolder(row);
      const answer = ((await this.deps.invoke("adjust_clip_timing", {
        metadataPath: row.job_metadata_path!,
        clipIndex: row.clip,
        start: draft.start,
        end: draft.end,
        reset,
        forceRerender: force,
        ...(folder ? { renderOutputDir: folder } : {}),
      })) ?? {}) as Record<string, unknown>;
      const message = reset ? "Smart Timing restored" : force ? "Regenerated" : "Timing adjusted";
      this.replaceRow(key, (r) => ({
        ...keepJobFields(r, answer),
        stage: "completed",
        progress: 100,
        message,
        review_status: "pending",
      }));
      const start = num(answer.start);
      const end = num(answer.end);
      if (start !== undefined && end !== undefined) this.deps.setDraft(key, { start, end });
      if (typeof answer.path === "string" && answer.path) this.set({ playingKey: key });
      const s = (start ?? draft.start).toFixed(1);
      const e = (end ?? draft.end).toFixed(1);
      this.deps.showNotice(
        reset
          ? `Clip ${row.clip} kembali ke Smart Timing (${s}–${e}s).`
          : `Clip ${row.clip} dirender ulang (${s}–${e}s): ${lastPart(String(answer.path ?? row.path ?? ""))}`,
      );
    } catch (error) {
      this.deps.showError(`Timing adjustment gagal: ${errorText(error)}`);
    } finally {
      this.set({ busyKey: null });
    }
  }

  async reviewClip(row: ClipRow, status: "approved" | "rejected"): Promise<void> {
    if (!row.job_metadata_path) {
      this.deps.showError("Metadata review belum siap.");
      return;
    }
    if (status === "rejected") {
      const confirmed = await this.deps.confirm({
        title: `Hapus Clip ${row.clip} dari hasil? Tindakan ini tidak dapat dibatalkan.`,
        body: "File klip dihapus dari folder hasil; metadata review tetap disimpan.",
        confirmLabel: "Hapus Permanen",
      });
      if (!confirmed) return;
    }
    const key = clipKey(row);
    this.set({ busyKey: key });
    this.deps.showError(null);
    const score = num(row.score);
    const quality = num(row.quality_score);
    this.deps.recordCorrection({
      identity: this.identity(row),
      type: status === "approved" ? "keep_clip" : "reject_clip",
      range: { start: num(row.start) ?? 0, end: num(row.end) ?? 0 },
      automatic: row.review_status || "pending",
      corrected: status,
      evidence: `score ${score ?? "?"} · quality ${quality ?? "?"}`,
      algorithm_version: "auto-selection",
    });
    try {
      const folder = this.renderFolder(row);
      const answer = ((await this.deps.invoke("update_clip_review", {
        metadataPath: row.job_metadata_path,
        clipIndex: row.clip,
        status,
        ...(folder ? { renderOutputDir: folder } : {}),
      })) ?? {}) as Record<string, unknown>;
      this.replaceRow(key, (r) => ({ review_status: status, ...keepJobFields(r, answer) }));
      if (status === "rejected" && this.state.playingKey === key) this.set({ playingKey: null });
      this.deps.showNotice(
        status === "approved" ? `Clip ${row.clip} disetujui sebagai final output.` : `Clip ${row.clip} ditolak dan file hasil dihapus.`,
      );
    } catch (error) {
      this.deps.showError(`Review clip gagal: ${errorText(error)}`);
    } finally {
      this.set({ busyKey: null });
    }
  }

  async restoreClipVersion(row: ClipRow, versionPath: string): Promise<void> {
    if (!row.job_metadata_path) {
      this.deps.showError("Metadata clip belum siap.");
      return;
    }
    const key = clipKey(row);
    this.set({ busyKey: key });
    this.deps.showError(null);
    try {
      const folder = this.renderFolder(row);
      const answer = ((await this.deps.invoke("restore_clip_version", {
        metadataPath: row.job_metadata_path,
        clipIndex: row.clip,
        versionPath,
        ...(folder ? { renderOutputDir: folder } : {}),
      })) ?? {}) as Record<string, unknown>;
      this.replaceRow(key, (r) => ({ ...keepJobFields(r, answer), stage: "completed", progress: 100 }));
      this.deps.showNotice(`Clip ${row.clip} dipulihkan ke versi sebelumnya.`);
    } catch (error) {
      this.deps.showError(`Pulihkan versi gagal: ${errorText(error)}`);
    } finally {
      this.set({ busyKey: null });
    }
  }

  async openInCapcut(row: ClipRow): Promise<void> {
    const metadataPath = row.job_metadata_path || this.state.currentMetadataPath;
    if (!metadataPath) {
      this.deps.showError("Metadata clip belum tersedia.");
      return;
    }
    const key = clipKey(row);
    this.set({ exportingKey: key });
    try {
      const folder = this.renderFolder(row);
      const answer = ((await this.deps.invoke("open_clip_in_capcut", {
        metadataPath,
        clipIndex: row.clip,
        ...(folder ? { renderOutputDir: folder } : {}),
      })) ?? {}) as Record<string, unknown>;
      this.deps.showNotice(
        answer.mode === "source_keyframes"
          ? "Draft CapCut dibuka. Subtitle, crop, dan zoom masih bisa diubah karena draft memakai video sumber."
          : `Draft CapCut dibuka memakai klip hasil render, jadi crop dan zoom sudah menyatu di video. ${typeof answer.reason === "string" ? answer.reason : ""}`.trim(),
      );
    } catch (error) {
      this.deps.showError(errorText(error));
    } finally {
      this.set({ exportingKey: null });
    }
  }

  /** Opens a folder or file, or reveals a file, trying the shell, the host, then the parent folder. */
  openPath(path: string, reveal: boolean): Promise<void> {
    return openLocation(this.deps, path, reveal);
  }
}

// The job's title is the user's own text, so the sentence around it cannot come from the phrase
// table: it is written in the interface language here, the title quoted in English.
function reloadedNotice(count: number, title: string): string {
  const language = readLanguage();
  return language === "en"
    ? `${count} ${count === 1 ? "clip" : "clips"} of "${title}" loaded again.`
    : `${count} klip dari ${title} dimuat kembali.`;
}
