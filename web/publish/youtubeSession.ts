// The dedicated Chrome profile's YouTube sign-in, opened from the dashboard's attention panel.
import { errorText } from "../common/format";
import { invoke } from "../host";
import { uploadStore } from "./uploadStore";

export async function openYouTubeSessionLogin(): Promise<void> {
  const ui = uploadStore().ui;
  ui.showError(null);
  try {
    await invoke("begin_youtube_session_login");
    ui.showNotice("Browser sesi dibuka. Login ke YouTube, lalu kembali ke Tarvoni.");
  } catch (failure) {
    ui.showError(`Login sesi YouTube gagal dibuka: ${errorText(failure)}`);
  }
}
