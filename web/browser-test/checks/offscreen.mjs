// The off-screen check: every visible control (button, field, link) can be brought into the window
// by scrolling the page or the scroll area that holds it. A control that stays outside the
// viewport, or behind the edge of a box that clips without scrolling (too little of it left to see
// and press), is a problem.
// Scroll positions are put back afterwards.
import { inPage } from "./inPage.mjs";

function findOffscreen(_arg, describe) {
  const scrolled = new Map();
  const remember = (element) => {
    if (!scrolled.has(element)) scrolled.set(element, [element.scrollLeft, element.scrollTop]);
  };
  const root = document.scrollingElement ?? document.documentElement;
  remember(root);
  // Scrolling happens at once while measuring (a smooth scroll would still be on its way).
  const instant = document.createElement("style");
  instant.textContent = "* { scroll-behavior: auto !important; }";
  document.head.append(instant);
  // Behind an open dialog the page cannot be reached: only the topmost dialog's controls count.
  const dialogs = document.querySelectorAll("[role=dialog], [aria-modal=true]");
  const scope = dialogs.length ? dialogs[dialogs.length - 1] : document;
  const problems = [];
  const CONTROLS = "button, input:not([type=hidden]), select, textarea, a[href], [role=button], [role=tab], [role=link]";
  for (const control of scope.querySelectorAll(CONTROLS)) {
    if (!control.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    const first = control.getBoundingClientRect();
    // Visually hidden helpers (a 1 px box) are not meant to be seen.
    if (first.width <= 1 || first.height <= 1) continue;
    // The part of the window the control may show in: the viewport (less the page's own scroll
    // bars), narrowed by every ancestor that clips its content (a scroll area, or overflow hidden).
    const room = () => {
      let clip = { left: 0, top: 0, right: root.clientWidth, bottom: root.clientHeight };
      for (let node = control.parentElement; node && node !== document.documentElement; node = node.parentElement) {
        const style = getComputedStyle(node);
        const clipsX = style.overflowX !== "visible";
        const clipsY = style.overflowY !== "visible";
        if (!clipsX && !clipsY) continue;
        const edge = node.getBoundingClientRect();
        if (clipsX) clip = { ...clip, left: Math.max(clip.left, edge.left), right: Math.min(clip.right, edge.right) };
        if (clipsY) clip = { ...clip, top: Math.max(clip.top, edge.top), bottom: Math.min(clip.bottom, edge.bottom) };
      }
      return clip;
    };
    // On each axis enough of the control shows to see and press it: all of it, or at least 24 px
    // (a rail clips its links' hidden labels but shows their icons).
    const fits = (start, end, from, to) => Math.min(end, to) - Math.max(start, from) >= Math.min(end - start, 24) - 1;
    const shown = (box, clip) => fits(box.left, box.right, clip.left, clip.right) && fits(box.top, box.bottom, clip.top, clip.bottom);
    if (shown(first, room())) continue;
    for (let node = control.parentElement; node; node = node.parentElement)
      if (node.scrollHeight > node.clientHeight || node.scrollWidth > node.clientWidth) remember(node);
    control.scrollIntoView({ block: "nearest", inline: "nearest" });
    // A script may scroll a box whose overflow is hidden; the user cannot: those go back.
    for (let node = control.parentElement; node && node !== root; node = node.parentElement) {
      const style = getComputedStyle(node);
      const before = scrolled.get(node);
      if (!before) continue;
      if (style.overflowX === "hidden" || style.overflowX === "clip") node.scrollLeft = before[0];
      if (style.overflowY === "hidden" || style.overflowY === "clip") node.scrollTop = before[1];
    }
    const box = control.getBoundingClientRect();
    if (!shown(box, room())) {
      const where = `at ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×${Math.round(box.height)}`;
      problems.push(`${describe(control)}: off-screen even when scrolled to (${where} in a ${root.clientWidth}×${root.clientHeight} view)`);
    }
  }
  // A dialog's own edges: scrolled to its top, its top lies inside the part of the window it
  // shows in, and scrolled to its end, its bottom (a dialog centred in an overlay shorter than it
  // overflows above the overlay's top, where no scrolling reaches its heading).
  if (dialogs.length) {
    const dialog = scope;
    const scrollers = [];
    for (let node = dialog.parentElement; node; node = node.parentElement) {
      if (node.scrollHeight > node.clientHeight) {
        remember(node);
        scrollers.push(node);
      }
    }
    const visibleArea = () => {
      let top = 0;
      let bottom = root.clientHeight;
      for (let node = dialog.parentElement; node && node !== document.documentElement; node = node.parentElement) {
        if (getComputedStyle(node).overflowY === "visible") continue;
        const edge = node.getBoundingClientRect();
        top = Math.max(top, edge.top);
        bottom = Math.min(bottom, edge.bottom);
      }
      return { top, bottom };
    };
    for (const node of scrollers) node.scrollTop = 0;
    const atTop = dialog.getBoundingClientRect();
    if (atTop.top < visibleArea().top - 1)
      problems.push(
        `${describe(dialog)}: its top stays ${Math.round(visibleArea().top - atTop.top)} px above the window even when scrolled to the top`,
      );
    for (const node of scrollers) node.scrollTop = node.scrollHeight;
    const atEnd = dialog.getBoundingClientRect();
    if (atEnd.bottom > visibleArea().bottom + 1)
      problems.push(
        `${describe(dialog)}: its bottom stays ${Math.round(atEnd.bottom - visibleArea().bottom)} px below the window even when scrolled to the end`,
      );
  }
  for (const [element, [left, top]] of scrolled) element.scrollTo(left, top);
  instant.remove();
  return problems;
}

export async function check(page, view) {
  const problems = await inPage(page, findOffscreen);
  return [...new Set(problems)].map((problem) => `${view.name}: ${problem}`);
}
