// Saved configurations as the dashboard reads and adds them: the configuration page owns the
// list and its rules; this writes the same stored shape, newest first.
import { STORAGE_KEYS, readStored, storeNow } from "../common/storage";
import type { StoredJobOptions } from "../common/jobOptions";
import { saveConfiguration, savedConfigurationsFrom, type SavedConfiguration } from "../common/configurationRules";

export type { SavedConfiguration };

export function readSavedConfigurations(): SavedConfiguration[] {
  return savedConfigurationsFrom(readStored<unknown[]>(STORAGE_KEYS.configurations, []));
}

/** Saves under a name as the configuration page does (same name, any case: replaced in place). */
export function addSavedConfiguration(name: string, settings: StoredJobOptions, now = Date.now()): void {
  const saved = saveConfiguration(
    readSavedConfigurations(),
    name,
    settings,
    {
      downloadOutputDir: readStored(STORAGE_KEYS.downloadOutputDir, ""),
      renderOutputDir: readStored(STORAGE_KEYS.renderOutputDir, ""),
    },
    now,
  );
  if ("list" in saved) storeNow(STORAGE_KEYS.configurations, saved.list);
}
