// Copies a text to the clipboard. The asynchronous clipboard of the web view may be missing or
// refused for the program's own page scheme (WebKitGTK treats custom schemes as insecure unless
// told otherwise), so a selected hidden text area and the copy command serve as the fallback.
export async function copyText(text: string): Promise<void> {
  try {
    if (navigator.clipboard?.writeText) {
      await navigator.clipboard.writeText(text);
      return;
    }
  } catch {
    // fall through to the copy command
  }
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  document.body.appendChild(area);
  area.select();
  try {
    if (!document.execCommand("copy")) throw new Error("Clipboard tidak tersedia.");
  } finally {
    area.remove();
  }
}
