// The off-screen check: every visible control (button, field, link) can be brought fully into the
// window by scrolling the page or the scroll area that holds it. A control that stays (partly)
// outside the viewport, or behind the edge of a box that clips without scrolling, is a problem.
// Scroll positions are put back afterwards.
import { inPage } from "./inPage.mjs";

function findOffscreen(_arg, describe) {
  const scrolled = new Map();
  const remember = (element) => {
    if (!scrolled.has(element)) scrolled.set(element, [element.scrollLeft, element.scrollTop]);
  };
  const root = document.scrollingElement ?? document.documentElement;
  remember(root);
  const problems = [];
  const CONTROLS = "button, input:not([type=hidden]), select, textarea, a[href], [role=button], [role=tab], [role=link]";
  for (const control of document.querySelectorAll(CONTROLS)) {
    if (!control.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    const first = control.getBoundingClientRect();
    // Visually hidden helpers (a 1 px box) are not meant to be seen.
    if (first.width <= 1 || first.height <= 1) continue;
    for (let node = control.parentElement; node; node = node.parentElement) if (node.scrollHeight > node.clientHeight || node.scrollWidth > node.clientWidth) remember(node);
    control.scrollIntoView({ block: "nearest", inline: "nearest" });
    const box = control.getBoundingClientRect();
    // The part of the window the control may show in: the viewport, narrowed by every ancestor
    // that clips its content (a scroll area, or a box with overflow hidden).
    let clip = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
    for (let node = control.parentElement; node && node !== document.documentElement; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.position === "fixed") {
        // Beyond a fixed box nothing scrolls it; its own edges still clip when it clips.
      }
      const clipsX = style.overflowX !== "visible";
      const clipsY = style.overflowY !== "visible";
      if (!clipsX && !clipsY) continue;
      const edge = node.getBoundingClientRect();
      if (clipsX) clip = { ...clip, left: Math.max(clip.left, edge.left), right: Math.min(clip.right, edge.right) };
      if (clipsY) clip = { ...clip, top: Math.max(clip.top, edge.top), bottom: Math.min(clip.bottom, edge.bottom) };
    }
    // Fully inside on each axis, or (a control larger than its room) covering the room.
    const fits = (start, end, from, to) => (end - start <= to - from + 1 ? start >= from - 1 && end <= to + 1 : start <= from + 1 && end >= to - 1);
    if (!fits(box.left, box.right, clip.left, clip.right) || !fits(box.top, box.bottom, clip.top, clip.bottom)) {
      const where = `at ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×${Math.round(box.height)}`;
      problems.push(`${describe(control)}: off-screen even when scrolled to (${where} in a ${window.innerWidth}×${window.innerHeight} window)`);
    }
  }
  for (const [element, [left, top]] of scrolled) element.scrollTo(left, top);
  return problems;
}

export async function check(page, view) {
  const problems = await inPage(page, findOffscreen);
  return [...new Set(problems)].map((problem) => `${view.name}: ${problem}`);
}
