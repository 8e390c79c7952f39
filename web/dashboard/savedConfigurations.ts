// Saved configurations as the dashboard reads and adds them (the configuration page owns the
// list; this writes the same stored shape, newest first).
import { STORAGE_KEYS, isPlainObject, readStored, storeNow } from "../common/storage";
import { storedSettings, type StoredJobOptions } from "../common/jobOptions";

export interface SavedConfiguration {
  id: string;
  name: string;
  settings: StoredJobOptions;
  savedAt: string;
  downloadOutputDir: string;
  renderOutputDir: string;
}

export function readSavedConfigurations(): SavedConfiguration[] {
  return readStored<unknown[]>(STORAGE_KEYS.configurations, [])
    .filter(isPlainObject)
    .map((raw) => ({
      id: String(raw.id ?? ""),
      name: String(raw.name ?? ""),
      settings: storedSettings(raw.settings),
      savedAt: String(raw.savedAt ?? ""),
      downloadOutputDir: String(raw.downloadOutputDir ?? ""),
      renderOutputDir: String(raw.renderOutputDir ?? ""),
    }));
}

export function addSavedConfiguration(name: string, settings: StoredJobOptions, now = Date.now()): void {
  const entry: SavedConfiguration = {
    id: `config-${now}`,
    name,
    settings: storedSettings(settings),
    savedAt: new Date(now).toISOString(),
    downloadOutputDir: readStored(STORAGE_KEYS.downloadOutputDir, ""),
    renderOutputDir: readStored(STORAGE_KEYS.renderOutputDir, ""),
  };
  storeNow(STORAGE_KEYS.configurations, [entry, ...readStored<unknown[]>(STORAGE_KEYS.configurations, []).filter(isPlainObject)]);
}
