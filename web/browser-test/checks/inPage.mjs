// Runs a check's function in the page with `describe(element)`, the short name a problem gives a
// control: its tag, its label (accessible name, text, placeholder or title) and its classes.
function describe(element) {
  const label =
    element.getAttribute("aria-label") ||
    (element.labels && element.labels[0] && element.labels[0].textContent) ||
    element.getAttribute("placeholder") ||
    element.getAttribute("title") ||
    element.textContent ||
    element.getAttribute("name") ||
    "";
  const text = label.replace(/\s+/g, " ").trim().slice(0, 60);
  const classes = element.getAttribute("class") ? `.${element.getAttribute("class").trim().split(/\s+/).join(".")}` : "";
  return `<${element.tagName.toLowerCase()}${classes}>${text ? ` "${text}"` : ""}`;
}

/** Evaluates `fn(arg, describe)` in the page and resolves with its result. */
export function inPage(page, fn, arg = null) {
  return page.evaluate(`(${fn})(${JSON.stringify(arg)}, ${describe})`);
}
