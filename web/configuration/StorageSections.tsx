// Output folders, saved configurations with the configuration file, and cache retention. These
// values are written to storage at once: jobs read the folders from there when they start.
import { useState, type FormEvent, type KeyboardEvent } from "react";
import { errorText } from "../common/format";
import { defaultSettings } from "../common/jobOptions";
import { useLanguage, type Language } from "../common/language";
import { translateText } from "../common/translator";
import { STORAGE_KEYS, readStored, storeNow } from "../common/storage";
import { invoke, openWithDefaultApp, pickFiles, pickSavePath } from "../host";
import { countParts } from "../common/textParts";
import {
  markExtensionNotInstalled,
  setExtensionReminders,
  showExtensionGuide,
  useExtensionConnected,
  useGuide,
} from "../common/ExtensionGuide";
import { useShell } from "../common/shellContext";
import { Section } from "./SettingsSections";
import {
  CONFIGURATION_FILE_FILTER,
  CONFIGURATION_FILE_NAME,
  CONFIGURATION_NAME_LIMIT,
  IMPORT_FAILED,
  RETENTION_DEFAULT,
  committedRetention,
  configurationFile,
  readImportedConfiguration,
  saveConfiguration,
  savedConfigurationsFrom,
  type OutputFolders,
  type SavedConfiguration,
} from "../common/configurationRules";

const isRetention = (value: unknown) => typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= 365;

export function readFolders(): OutputFolders {
  return {
    downloadOutputDir: readStored(STORAGE_KEYS.downloadOutputDir, ""),
    renderOutputDir: readStored(STORAGE_KEYS.renderOutputDir, ""),
  };
}

export function readRetention(): number {
  return readStored(STORAGE_KEYS.retention, RETENTION_DEFAULT, isRetention);
}

/** Stores the retention and runs one clean-up with it (its answer and errors are not shown). */
export function applyRetention(days: number): void {
  storeNow(STORAGE_KEYS.retention, days);
  invoke("cleanup_cache", { retentionDays: days }).catch(() => {});
}

/** The page's stored values and their setters; each change is written at once. */
export function useConfigurationStore() {
  const [folders, setFoldersState] = useState<OutputFolders>(readFolders);
  const [configurations, setConfigurationsState] = useState<SavedConfiguration[]>(() =>
    savedConfigurationsFrom(readStored<unknown[]>(STORAGE_KEYS.configurations, [])),
  );
  const [retention, setRetentionState] = useState(readRetention);
  return {
    folders,
    setFolders(next: OutputFolders) {
      storeNow(STORAGE_KEYS.downloadOutputDir, next.downloadOutputDir);
      storeNow(STORAGE_KEYS.renderOutputDir, next.renderOutputDir);
      setFoldersState(next);
    },
    configurations,
    setConfigurations(next: SavedConfiguration[]) {
      storeNow(STORAGE_KEYS.configurations, next);
      setConfigurationsState(next);
    },
    retention,
    setRetention(days: number) {
      applyRetention(days);
      setRetentionState(days);
    },
  };
}

export type ConfigurationStore = ReturnType<typeof useConfigurationStore>;

const OFFERED_FOLDER_TITLES: Record<keyof OutputFolders, string> = {
  downloadOutputDir: "Pilih folder download dari konfigurasi",
  renderOutputDir: "Pilih folder render dari konfigurasi",
};

/**
 * The folders a saved or imported configuration names, as the user takes them. Only a folder the
 * user picks in the host's folder dialog is approved for results, so each named folder other than
 * the one in use is asked for there, the dialog opened on it: the folder picked is used, a closed
 * dialog keeps the folder in use, and so does the host's refusal of the folder picked (answered as
 * the refusals). An empty folder is the default, which needs no asking.
 */
async function pickOfferedFolders(
  current: OutputFolders,
  offered: OutputFolders,
  language: Language,
): Promise<{ folders: OutputFolders; refused: string | null }> {
  const folders = { ...current };
  const refusals: string[] = [];
  for (const key of ["downloadOutputDir", "renderOutputDir"] as const) {
    const named = offered[key];
    if (named === current[key]) continue;
    if (!named) {
      folders[key] = "";
      continue;
    }
    try {
      const picked = await pickFiles({ directory: true, defaultPath: named, title: translateText(OFFERED_FOLDER_TITLES[key], language) });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) folders[key] = path;
    } catch (failure) {
      refusals.push(errorText(failure));
    }
  }
  return { folders, refused: refusals.length > 0 ? refusals.join(" ") : null };
}

function FolderRow(props: { label: string; chosen: string; fallback: string; onChoose(path: string): void; onDefault(): void }) {
  const { showError } = useShell();
  const shown = props.chosen || props.fallback;
  return (
    <div className="folder-row">
      <p className="field-label">{props.label}</p>
      <p className="folder-path">{shown}</p>
      <div className="configuration-actions">
        <button
          type="button"
          className="button-secondary"
          onClick={() =>
            pickFiles({ directory: true, defaultPath: shown })
              .then((picked) => {
                const path = Array.isArray(picked) ? picked[0] : picked;
                if (!path) return;
                props.onChoose(path);
                showError(null);
              })
              .catch((failure) => showError(errorText(failure)))
          }
        >
          Pilih Folder
        </button>
        {props.chosen && (
          <button type="button" className="button-quiet" onClick={props.onDefault}>
            Default
          </button>
        )}
        <button
          type="button"
          className="button-quiet"
          onClick={() => openWithDefaultApp(shown).catch((failure) => showError(errorText(failure)))}
        >
          Buka
        </button>
      </div>
    </div>
  );
}

export function OutputFoldersSection({ store }: { store: ConfigurationStore }) {
  const { outputDirectories } = useShell();
  const { folders, setFolders } = store;
  return (
    <Section label="Lokasi Output" title="Folder download dan render" categories="storage">
      <p className="configuration-note">Kosongkan pilihan khusus untuk memakai folder ~/Videos/Zedodavivir bawaan.</p>
      <FolderRow
        label="Download video dari URL"
        chosen={folders.downloadOutputDir}
        fallback={outputDirectories.download_dir || "~/Videos/Zedodavivir/Downloads"}
        onChoose={(path) => setFolders({ ...folders, downloadOutputDir: path })}
        onDefault={() => setFolders({ ...folders, downloadOutputDir: "" })}
      />
      <FolderRow
        label="Hasil render video"
        chosen={folders.renderOutputDir}
        fallback={outputDirectories.render_dir || "~/Videos/Zedodavivir"}
        onChoose={(path) => setFolders({ ...folders, renderOutputDir: path })}
        onDefault={() => setFolders({ ...folders, renderOutputDir: "" })}
      />
    </Section>
  );
}

const RATIO_LABELS: Record<string, string> = {
  tiktok: "9:16",
  reels: "9:16",
  shorts: "9:16",
  portrait: "4:5",
  square: "1:1",
  landscape: "16:9",
};

export function SavedConfigurationsSection({ store }: { store: ConfigurationStore }) {
  const { settings, replaceSettings, showError, showNotice } = useShell();
  const { locale, language } = useLanguage();
  // A saved name sits inside these sentences, so they are written in the language at once.
  const named = (name: string, done: "saved" | "applied") =>
    language === "en" ? `Configuration ${name} ${done}.` : `Konfigurasi ${name} ${done === "saved" ? "disimpan" : "diterapkan"}.`;
  const [name, setName] = useState("");

  const save = (event: FormEvent) => {
    event.preventDefault();
    const saved = saveConfiguration(store.configurations, name, settings, store.folders);
    if ("error" in saved) {
      showError(saved.error);
      return;
    }
    store.setConfigurations(saved.list);
    setName("");
    showError(null);
    showNotice(named(saved.name, "saved"));
  };

  const apply = async (entry: SavedConfiguration) => {
    const offered = { downloadOutputDir: entry.downloadOutputDir, renderOutputDir: entry.renderOutputDir };
    const { folders, refused } = await pickOfferedFolders(store.folders, offered, language);
    replaceSettings(entry.settings);
    store.setFolders(folders);
    if (refused) showError(refused);
    showNotice(named(entry.name, "applied"));
  };

  const exportFile = async () => {
    try {
      const path = await pickSavePath({ defaultPath: CONFIGURATION_FILE_NAME, filters: [CONFIGURATION_FILE_FILTER] });
      if (!path) return;
      await invoke("write_configuration_file", {
        path,
        value: configurationFile(settings, store.configurations, store.retention, store.folders),
      });
      showNotice(`Konfigurasi diekspor: ${path}`);
    } catch (failure) {
      showError(errorText(failure));
    }
  };

  const importFile = async () => {
    let value: unknown;
    try {
      const picked = await pickFiles({ multiple: false, directory: false, filters: [CONFIGURATION_FILE_FILTER] });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (!path) return;
      value = await invoke("read_configuration_file", { path });
    } catch (failure) {
      showError(`${IMPORT_FAILED}${errorText(failure)}`);
      return;
    }
    const imported = readImportedConfiguration(value);
    if ("error" in imported) {
      showError(imported.error);
      return;
    }
    replaceSettings(imported.settings);
    if (imported.configurations) store.setConfigurations(imported.configurations);
    if (imported.retentionDays !== undefined) store.setRetention(imported.retentionDays);
    showError(null);
    showNotice("Konfigurasi berhasil diimpor.");
    // Folders from a file decide where files are written: they apply only as the user picks them.
    const offered = { ...store.folders, ...imported.folders };
    const { folders, refused } = await pickOfferedFolders(store.folders, offered, language);
    if (folders.downloadOutputDir !== store.folders.downloadOutputDir || folders.renderOutputDir !== store.folders.renderOutputDir) {
      store.setFolders(folders);
      showNotice("Folder output dari file konfigurasi dipakai.");
    }
    if (refused) showError(refused);
  };

  return (
    <Section label="Preset Tersimpan" title="Simpan konfigurasi proses">
      <p className="configuration-note">Konfigurasi aktif juga tersimpan otomatis di perangkat ini.</p>
      <div className="configuration-actions">
        <button type="button" className="button-secondary" onClick={() => void importFile()}>
          Impor
        </button>
        <button type="button" className="button-secondary" onClick={() => void exportFile()}>
          Ekspor
        </button>
        <button type="button" className="button-quiet" onClick={() => replaceSettings(defaultSettings())}>
          Reset Default
        </button>
      </div>
      <form className="configuration-form saved-configuration-form" onSubmit={save}>
        <input
          className="text-input"
          aria-label="Nama konfigurasi"
          maxLength={CONFIGURATION_NAME_LIMIT}
          placeholder="Nama konfigurasi, mis. Podcast mingguan"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <button type="submit" className="button-primary">
          Simpan
        </button>
      </form>
      <ul className="saved-configuration-list">
        {store.configurations.map((entry) => (
          <li key={entry.id} className="saved-configuration">
            <strong>{entry.name}</strong>
            <p>
              {[
                ...countParts(entry.settings.clip_count, "klip", "1 klip"),
                " · ",
                "mengikuti topik",
                " · ",
                RATIO_LABELS[entry.settings.output_preset] ?? "9:16",
              ]}
            </p>
            <p className="configuration-note">{entry.savedAt ? new Date(entry.savedAt).toLocaleString(locale) : ""}</p>
            <div className="configuration-actions">
              <button type="button" className="button-secondary" onClick={() => void apply(entry)}>
                Terapkan
              </button>
              <button
                type="button"
                className="button-quiet"
                onClick={() => store.setConfigurations(store.configurations.filter((other) => other.id !== entry.id))}
              >
                Hapus
              </button>
            </div>
          </li>
        ))}
      </ul>
    </Section>
  );
}

/**
 * Cache retention. The field is only a draft while typed: the retention (and its clean-up, which
 * deletes cached sources older than it) changes when the value is committed with Enter or by
 * leaving the field, and an empty or unreadable text puts the current value back.
 */
export function RetentionSection({ store }: { store: ConfigurationStore }) {
  const [draft, setDraft] = useState<string | null>(null);
  const commit = () => {
    if (draft === null) return;
    const days = committedRetention(draft);
    setDraft(null);
    if (days !== null && days !== store.retention) store.setRetention(days);
  };
  return (
    <Section label="Penyimpanan" title="Cache lokal" categories="storage">
      <label className="setting-field">
        <span className="field-label">Retensi cache</span>
        <span className="switch-card-note">Checkpoint lama dibersihkan otomatis</span>
        <input
          type="number"
          className="setting-input"
          min={1}
          max={365}
          value={draft ?? String(store.retention)}
          onChange={(e) => setDraft(e.target.value)}
          onBlur={commit}
          onKeyDown={(e: KeyboardEvent<HTMLInputElement>) => {
            if (e.key === "Enter") {
              e.preventDefault();
              commit();
            }
          }}
        />
      </label>
    </Section>
  );
}

export function BrowserIntegrationSection() {
  const [reminders, setReminders] = useState(() => readStored(STORAGE_KEYS.browserExtensionPromptEnabled, true));
  const connected = useExtensionConnected();
  const { path } = useGuide();
  return (
    <Section label="Integrasi Browser" title="Ekstensi YouTube" categories="storage">
      <label className="configuration-check">
        <input
          type="checkbox"
          checked={reminders}
          onChange={(e) => {
            setExtensionReminders(e.target.checked);
            setReminders(e.target.checked);
          }}
        />
        <span>Pengingat instalasi ekstensi</span>
      </label>
      <div className="configuration-card">
        <p className="field-label">Status ekstensi</p>
        <p>
          {connected
            ? "Ekstensi pernah terhubung atau sudah dikonfirmasi pada perangkat ini."
            : "Belum ada koneksi ekstensi yang dikonfirmasi pada perangkat ini."}
          {path ? ` Folder: ${path}` : ""}
        </p>
        <span className="pill">{connected ? "PERNAH TERHUBUNG" : "BELUM DIKONFIRMASI"}</span>
      </div>
      <div className="configuration-actions">
        <button type="button" className="button-secondary" onClick={showExtensionGuide}>
          Panduan Instalasi
        </button>
        {connected && (
          <button type="button" className="button-quiet" onClick={markExtensionNotInstalled}>
            Tandai Belum Terpasang
          </button>
        )}
      </div>
    </Section>
  );
}
