// The style check: every class on a button, field or panel is matched by a loaded style rule, no
// visible button is drawn as bare text (no border, no background and no padding at all), no
// visible heading is drawn as the body text around it (neither bolder nor larger, nor a label in
// capitals), and no select is left to the toolkit's own drawing.
import { inPage } from "./inPage.mjs";

function findUnstyled(_arg, describe) {
  // Pseudo-classes that depend on the pointer, the focus or the history, and pseudo-elements: a
  // rule written with them still styles the element, so they are dropped before matching.
  const DYNAMIC =
    /::?(?:before|after|placeholder|selection|marker|backdrop|file-selector-button|-webkit-[\w-]+|-moz-[\w-]+)|:(?:hover|focus-visible|focus-within|focus|active|visited|checked|disabled|enabled|placeholder-shown|indeterminate|invalid|valid|open)(?![\w-])/g;
  // Class → the selectors that style an element carrying it (the class is in the selector's last
  // compound), or true when some rule uses it as the context of other elements (".a li").
  const byClass = new Map();
  const unescape = (name) => name.replace(/\\(.)/g, "$1");
  const note = (name, selector) => {
    const entry = byClass.get(name) ?? [];
    if (entry !== true) byClass.set(name, selector === true ? true : [...entry, selector]);
  };
  const visit = (rules) => {
    for (const rule of rules) {
      if (rule.selectorText) {
        for (const selector of rule.selectorText.split(/,(?![^(]*\))/)) {
          const plain =
            selector
              .replace(DYNAMIC, "")
              .replace(/:(?:not|is|where|has)\(\s*\)/g, "")
              .trim() || "*";
          // The last compound: after the last combinator outside parentheses.
          const compounds = selector.trim().split(/\s*[\s>+~]\s*(?![^(]*\))/);
          const classes = (text) => [...text.matchAll(/\.((?:\\.|[\w-])+)/g)].map((match) => unescape(match[1]));
          const subject = new Set(classes(compounds.at(-1)));
          for (const name of classes(selector)) note(name, subject.has(name) ? plain : true);
        }
      }
      if (rule.cssRules) visit(rule.cssRules);
    }
  };
  for (const sheet of document.styleSheets) {
    try {
      visit(sheet.cssRules);
    } catch {
      // A sheet from another origin cannot be read; the program loads none.
    }
  }
  const matches = (element, selector) => {
    try {
      return element.matches(selector);
    } catch {
      return false;
    }
  };
  const problems = [];
  const CONTROLS =
    "button, input, select, textarea, [role=button], section, aside, fieldset, details, dialog, [role=dialog], [role=region], [class*=panel], [class*=card]";
  for (const element of document.querySelectorAll(CONTROLS)) {
    if (element.closest("svg")) continue;
    for (const name of element.classList) {
      const selectors = byClass.get(name) ?? [];
      if (selectors !== true && !selectors.some((selector) => matches(element, selector)))
        problems.push(`${describe(element)}: no style rule matches class "${name}"`);
    }
  }
  const transparent = (colour) => colour === "transparent" || /rgba\([^)]*,\s*0\)$/.test(colour);
  for (const button of document.querySelectorAll("button, [role=button], input[type=button], input[type=submit]")) {
    if (!button.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
    const box = button.getBoundingClientRect();
    if (box.width <= 1 || box.height <= 1) continue;
    const style = getComputedStyle(button);
    const sides = ["top", "right", "bottom", "left"];
    const border = sides.some(
      (side) =>
        parseFloat(style[`border-${side}-width`]) > 0 &&
        style[`border-${side}-style`] !== "none" &&
        !transparent(style[`border-${side}-color`]),
    );
    const background = !transparent(style.backgroundColor) || style.backgroundImage !== "none";
    const padding = sides.some((side) => parseFloat(style[`padding-${side}`]) > 0);
    if (!border && !background && !padding) problems.push(`${describe(button)}: drawn as bare text (no border, background or padding)`);
  }
  const shown = (element) => element.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true });
  for (const heading of document.querySelectorAll("h1, h2, h3, h4, h5, h6, [role=heading]")) {
    if (heading.closest("svg") || !shown(heading) || heading.textContent.trim() === "") continue;
    const style = getComputedStyle(heading);
    const around = getComputedStyle(heading.parentElement ?? document.body);
    const bolder = parseFloat(style.fontWeight) >= 600 && parseFloat(style.fontWeight) > parseFloat(around.fontWeight);
    const larger = parseFloat(style.fontSize) > parseFloat(around.fontSize);
    const label = style.textTransform === "uppercase";
    if (!bolder && !larger && !label)
      problems.push(`${describe(heading)}: heading drawn as body text (${style.fontSize}, weight ${style.fontWeight})`);
  }
  for (const select of document.querySelectorAll("select")) {
    if (!shown(select)) continue;
    const style = getComputedStyle(select);
    const appearance = style.appearance || style.webkitAppearance;
    if (appearance && appearance !== "none") problems.push(`${describe(select)}: select drawn by the toolkit (appearance ${appearance})`);
  }
  return problems;
}

export async function check(page, view) {
  const problems = await inPage(page, findUnstyled);
  return [...new Set(problems)].map((problem) => `${view.name}: ${problem}`);
}
