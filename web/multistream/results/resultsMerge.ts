// The merge of the results through the host: the selection (or an interrupted merge again)
// into one clip with its recovery record, its cancel, and a merged record rendered again from
// its sources.
import { errorText } from "../../common/format";
import { isHostError } from "../../host";
import { STORAGE_KEYS, storeNow } from "../../common/storage";
import {
  answerDuration,
  answerPath,
  answerTitle,
  checkMerge,
  isCancelled,
  mergeClipOf,
  mergedRecord,
  mergeNotice,
  rerenderPlan,
  type MergeRecovery,
} from "./mergePlan";
import type { MultiStreamResult } from "./resultRecords";
import type { ResultsAccess } from "./resultsSnapshot";
import { putInFront } from "./storedResults";

/** Merges the selection (or an interrupted merge again) into one clip through the host. */
export async function mergeSelected(store: ResultsAccess, recovery?: MergeRecovery): Promise<void> {
  if (store.state().merging) return;
  const ids = recovery ? recovery.result_ids : store.state().selection;
  const checked = checkMerge(store.state().list, ids, recovery ? recovery.name : store.state().mergeName);
  if ("error" in checked) {
    store.bindings().showError(checked.error);
    return;
  }
  const stored: MergeRecovery = recovery ?? {
    result_ids: checked.records.map((record) => record.id),
    name: checked.name,
    transition: store.state().transition,
    audio_normalize: store.state().audioNormalize,
    created_at: store.now().toISOString(),
  };
  storeNow(STORAGE_KEYS.multistreamMergeRecovery, stored);
  const jobId = `merge-${store.uuid()}`;
  store.set({ recovery: stored, merging: true, mergeJobId: jobId });
  store.bindings().setMergeProgress(0, "Memeriksa file hasil...");
  store.bindings().showError(null);
  const clips = checked.records.map((record) => mergeClipOf(record, stored.transition));
  try {
    const answer = await store.invoke("merge_multistream_clips", {
      clips,
      name: checked.name,
      ...store.folderArgs(),
      options: store.bindings().settings(),
      transition: stored.transition,
      audioNormalize: stored.audio_normalize,
      jobId,
    });
    const record = mergedRecord(
      store.uuid(),
      answer,
      checked.name,
      {
        schema_version: 1,
        transition: stored.transition,
        audio_normalize: stored.audio_normalize,
        segments: clips,
      },
      store.now(),
    );
    storeNow(STORAGE_KEYS.multistreamMergeRecovery, null);
    store.set({ list: putInFront(store.state().list, record), selection: [], recovery: null, previewId: record.id });
    store.bindings().setMergeProgress(100, "Merge selesai.");
    store.runQualityGate(record);
    store.bindings().showNotice(mergeNotice(answer));
  } catch (failure) {
    const message = errorText(failure);
    if (isCancelled(message)) {
      store.bindings().setMergeProgress(0, "Merge dibatalkan. Klip sumber tidak berubah.");
    } else {
      store.bindings().showError(`Merge klip gagal: ${message}`);
      store.bindings().setMergeProgress(0, "Merge gagal.");
    }
  } finally {
    store.set({ merging: false, mergeJobId: null });
  }
}

export async function cancelMerge(store: ResultsAccess): Promise<void> {
  const jobId = store.state().mergeJobId;
  if (!jobId) return;
  try {
    await store.invoke("cancel_active_render", { jobId, kind: "merge" });
  } catch (failure) {
    if (!isHostError(failure, "already_finished")) store.bindings().showError(`Merge gagal dibatalkan: ${errorText(failure)}`);
  }
}

/** Renders a merged record again from its sources. */
export async function rerenderProject(store: ResultsAccess, record: MultiStreamResult): Promise<void> {
  if (store.state().merging) return;
  const plan = rerenderPlan(record);
  if ("error" in plan) {
    store.bindings().showError(plan.error);
    return;
  }
  const jobId = `merge-${store.uuid()}`;
  store.set({ merging: true, mergeJobId: jobId });
  store.bindings().setMergeProgress(0, "Merender ulang project...");
  try {
    const answer = await store.invoke("merge_multistream_clips", {
      clips: plan.project.segments,
      name: record.title,
      ...store.folderArgs(),
      options: store.bindings().settings(),
      transition: plan.project.transition,
      audioNormalize: plan.project.audio_normalize,
      jobId,
    });
    const duration = answerDuration(answer);
    store.withNewFile(record.id, (current) => ({
      ...current,
      title: answerTitle(answer, current.title),
      path: answerPath(answer) || current.path,
      ...(duration !== undefined ? { duration } : {}),
      trim_start: 0,
      trim_end: 0,
      project: plan.project,
      created_at: store.now().toISOString(),
    }));
    store.bindings().setMergeProgress(100, "Render ulang project selesai.");
    store.set({ previewId: record.id });
  } catch (failure) {
    const message = errorText(failure);
    if (isCancelled(message)) {
      store.bindings().setMergeProgress(0, "Render ulang dibatalkan. Hasil lama tetap aman.");
    } else {
      store.bindings().showError(`Render ulang project gagal: ${message}`);
      store.bindings().setMergeProgress(0, "Render ulang gagal.");
    }
  } finally {
    store.set({ merging: false, mergeJobId: null });
  }
}
