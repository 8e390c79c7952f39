// The notices check: every message that answers a click (the shell's notice and error lines, and
// any alert a page shows) lies inside the viewport as the view is left, so the user sees it where
// they are looking instead of somewhere the page has scrolled away from.
import { inPage } from "./inPage.mjs";

function findNoticesOutOfView(_arg, describe) {
  const root = document.scrollingElement ?? document.documentElement;
  const problems = [];
  // Behind an open dialog the page is not where the user looks: only the dialog's own alerts and
  // the shell's lines (drawn over the dialogs) count then.
  const dialogs = document.querySelectorAll("[role=dialog], [aria-modal=true]");
  const dialog = dialogs.length ? dialogs[dialogs.length - 1] : null;
  for (const notice of document.querySelectorAll(".status-lines > *, [role=alert]")) {
    if (dialog && !dialog.contains(notice) && !notice.closest(".status-lines")) continue;
    if (!notice.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    if (notice.textContent.trim() === "") continue;
    const box = notice.getBoundingClientRect();
    if (box.width <= 1 || box.height <= 1) continue;
    const inside = box.top >= -1 && box.left >= -1 && box.bottom <= root.clientHeight + 1 && box.right <= root.clientWidth + 1;
    if (!inside) {
      const where = `at ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×${Math.round(box.height)}`;
      problems.push(`${describe(notice)}: a notice outside the view (${where} in a ${root.clientWidth}×${root.clientHeight} view)`);
    }
  }
  return problems;
}

export async function check(page, view) {
  const problems = await inPage(page, findNoticesOutOfView);
  return [...new Set(problems)].map((problem) => `${view.name}: ${problem}`);
}
