// Opening a result's folder or file from the results panel, with fall-backs: the shell's opener,
// then the host's desktop command, then (to reveal a file) its parent folder.
import { errorText } from "../format";
import { normaliseOpenPath, parentFolder } from "../clipRows";
import type { ResultsDeps } from "./resultsPanelState";

export const UNCONFIRMED_OPEN = "Pengelola file diminta membuka lokasi ini; bila tidak ada jendela yang muncul, bukalah sendiri:";

type LocationDeps = Pick<ResultsDeps, "invoke" | "reveal" | "open" | "hostHas" | "showError" | "showNotice">;

/** Opens a folder or file, or reveals a file, trying the shell, the host, then the parent folder. */
export async function openLocation(deps: LocationDeps, path: string, reveal: boolean): Promise<void> {
  const target = normaliseOpenPath(path);
  if (!target) {
    deps.showError("Lokasi belum tersedia.");
    return;
  }
  let firstError: unknown;
  try {
    await (reveal ? deps.reveal(target) : deps.open(target));
    deps.showError(null);
    return;
  } catch (error) {
    firstError = error;
  }
  if (deps.hostHas("open_desktop_path")) {
    try {
      await deps.invoke("open_desktop_path", { path: target, reveal });
      deps.showError(null);
      // The host only starts the opener and cannot tell whether a window came: the system's
      // opener already failed once, so the user learns where the location is.
      deps.showNotice(`${UNCONFIRMED_OPEN} ${target}`);
      return;
    } catch {
      // the parent folder is the last resort below
    }
  }
  if (reveal) {
    const folder = parentFolder(target);
    if (folder) {
      try {
        await deps.open(folder);
        deps.showError(null);
        deps.showNotice("Folder dibuka. File tidak dapat dipilih otomatis.");
        return;
      } catch {
        // reported below with the first failure
      }
    }
  }
  deps.showError(`Lokasi tidak dapat dibuka: ${errorText(firstError)}`);
}
