// The configuration page's rules that do not depend on the page: saved configurations, the
// configuration file's export and import, cache retention and the clip-count field.
import { isPlainObject } from "./storage";
import { defaultSettings, storedSettings, type StoredJobOptions } from "./jobOptions";

export interface OutputFolders {
  downloadOutputDir: string;
  renderOutputDir: string;
}

export interface SavedConfiguration extends OutputFolders {
  id: string;
  name: string;
  settings: StoredJobOptions;
  savedAt: string;
}

export const CONFIGURATION_NAME_LIMIT = 60;
export const IMPORTED_CONFIGURATIONS_LIMIT = 100;
export const RETENTION_DEFAULT = 7;
export const RETENTION_MIN = 1;
export const RETENTION_MAX = 365;
export const CONFIGURATION_FILE_NAME = "tarvoni-config.json";
export const CONFIGURATION_FILE_FILTER = { name: "Tarvoni JSON", extensions: ["json"] };

export const NAME_REQUIRED = "Nama konfigurasi wajib diisi.";
export const IMPORT_FAILED = "Import konfigurasi gagal: ";
export const NOT_A_CONFIGURATION = "file bukan konfigurasi Tarvoni.";

/** One saved configuration from any stored or imported value (its settings in the stored form). */
export function savedConfigurationFrom(raw: Record<string, unknown>): SavedConfiguration {
  const text = (value: unknown) => (typeof value === "string" ? value : "");
  return {
    id: text(raw.id),
    name: text(raw.name),
    settings: storedSettings(raw.settings),
    savedAt: text(raw.savedAt),
    downloadOutputDir: text(raw.downloadOutputDir),
    renderOutputDir: text(raw.renderOutputDir),
  };
}

export function savedConfigurationsFrom(value: unknown): SavedConfiguration[] {
  return Array.isArray(value) ? value.filter(isPlainObject).map(savedConfigurationFrom) : [];
}

/**
 * Saves the settings and folders under a name: an entry of the same name (any case) is replaced
 * where it stands and keeps its id; otherwise the new entry goes first.
 */
export function saveConfiguration(
  list: readonly SavedConfiguration[],
  typedName: string,
  settings: StoredJobOptions,
  folders: OutputFolders,
  now = Date.now(),
): { list: SavedConfiguration[]; name: string } | { error: string } {
  const name = typedName.trim().slice(0, CONFIGURATION_NAME_LIMIT);
  if (name === "") return { error: NAME_REQUIRED };
  const existing = list.findIndex((entry) => entry.name.toLocaleLowerCase() === name.toLocaleLowerCase());
  const entry: SavedConfiguration = {
    id: existing >= 0 ? list[existing].id : `config-${now}`,
    name,
    settings: storedSettings(settings),
    savedAt: new Date(now).toISOString(),
    downloadOutputDir: folders.downloadOutputDir,
    renderOutputDir: folders.renderOutputDir,
  };
  if (existing < 0) return { list: [entry, ...list], name };
  const next = [...list];
  next[existing] = entry;
  return { list: next, name };
}

/** The configuration file's content. The AI service's key and addresses are never part of it. */
export function configurationFile(
  settings: StoredJobOptions,
  configurations: readonly SavedConfiguration[],
  retentionDays: number,
  folders: OutputFolders,
): Record<string, unknown> {
  return {
    version: 2,
    settings: storedSettings(settings),
    configurations: configurations.map((entry) => ({ ...entry, settings: storedSettings(entry.settings) })),
    retentionDays,
    downloadOutputDir: folders.downloadOutputDir,
    renderOutputDir: folders.renderOutputDir,
  };
}

export function clampRetention(days: number): number {
  return Math.min(RETENTION_MAX, Math.max(RETENTION_MIN, Math.round(days)));
}

/**
 * The retention a committed field text means: a number clamped to 1..365 (0 gives 1), or null
 * for an empty or unreadable text, which keeps the current retention (and runs no clean-up).
 */
export function committedRetention(text: string): number | null {
  if (text.trim() === "") return null;
  const days = Number(text);
  return Number.isFinite(days) ? clampRetention(days) : null;
}

/** What an imported configuration file changes. Folders are only offered: the user confirms them. */
export interface ImportedConfiguration {
  settings: StoredJobOptions;
  configurations?: SavedConfiguration[];
  retentionDays?: number;
  folders?: Partial<OutputFolders>;
}

/**
 * Reads an imported file's value. A value that is not a JSON object is no configuration file:
 * it changes nothing. Fields that are missing or invalid take their defaults (settings) or stay
 * as they are (the rest).
 */
export function readImportedConfiguration(value: unknown): ImportedConfiguration | { error: string } {
  if (!isPlainObject(value)) return { error: `${IMPORT_FAILED}${NOT_A_CONFIGURATION}` };
  const imported: ImportedConfiguration = {
    settings: isPlainObject(value.settings) ? storedSettings(value.settings) : defaultSettings(),
  };
  if (Array.isArray(value.configurations)) {
    imported.configurations = savedConfigurationsFrom(value.configurations.slice(0, IMPORTED_CONFIGURATIONS_LIMIT));
  }
  if (typeof value.retentionDays === "number" && Number.isFinite(value.retentionDays)) {
    imported.retentionDays = clampRetention(value.retentionDays);
  }
  const folders: Partial<OutputFolders> = {};
  if (typeof value.downloadOutputDir === "string") folders.downloadOutputDir = value.downloadOutputDir;
  if (typeof value.renderOutputDir === "string") folders.renderOutputDir = value.renderOutputDir;
  if (Object.keys(folders).length > 0) imported.folders = folders;
  return imported;
}

/** The clip count a left field means: rounded and clamped to 1..20; empty or unreadable gives 5. */
export function clipCountOnLeave(text: string): number {
  const count = text.trim() === "" ? Number.NaN : Math.round(Number(text));
  return Number.isFinite(count) ? Math.min(20, Math.max(1, count)) : 5;
}
