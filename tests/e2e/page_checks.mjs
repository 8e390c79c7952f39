// The page walk's checks (style, off-screen, language, notices: web/browser-test/checks) run in the real
// program through the driver, and what the tests that run them share: the view record the checks
// read, a photograph of the screen, waiting for the page to settle, and choosing the language.
import { CHECKS } from "../../web/browser-test/checks/index.mjs";
import { runTool, waitFor } from "./webdriver.mjs";

const checks = await Promise.all(CHECKS.map(async (name) => ({ name, ...(await import(`../../web/browser-test/checks/${name}.mjs`)) })));

// The walk's checks take a page that evaluates a script text or a function with one argument;
// here both run through the driver's execute script.
const pageOf = (driver) => ({
  evaluate: (script, arg = null) =>
    typeof script === "function" ? driver.execute(`return (${script})(arguments[0]);`, [arg]) : driver.execute(`return ${script};`),
});

/** What the checks are told of the view they look at. */
export const checkView = (name, page, dialog, [width, height], language) => ({ name, page, dialog, size: { width, height }, language });

/**
 * Runs the checks (every one, or those named in `only`) on the page as it is; answers the
 * problems, each marked with its check.
 */
// Every check, the notices too: the update check the program starts by itself fails here (no
// release host), and its answer is a status, not an alert, so it does not count as a notice.
export const REAL_PROGRAM_CHECKS = CHECKS;

export async function runChecks(driver, view, only = REAL_PROGRAM_CHECKS) {
  const problems = [];
  for (const check of checks.filter((one) => only.includes(one.name))) {
    const found = await check.check(pageOf(driver), view);
    problems.push(...found.map((problem) => `[${check.name}] ${problem}`));
  }
  return problems;
}

/**
 * The screen as the user sees it, taken from the X server (WebKitWebDriver's own screenshot waits
 * for a presentation update that, under Xvfb, sometimes never comes).
 */
export const photograph = ([width, height], file) =>
  runTool(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "x11grab",
      "-video_size",
      `${width}x${height}`,
      "-i",
      process.env.DISPLAY,
      "-frames:v",
      "1",
      file,
    ],
    `a screenshot ${file}`,
  );

/**
 * Every transition has ended (the rail closing after a click, a panel opening) and the layout has
 * settled. For the driver's execute-async script.
 */
export const settledScript = `const done = arguments[arguments.length - 1];
  requestAnimationFrame(() => requestAnimationFrame(() =>
    done(!document.getAnimations().some((a) => a instanceof CSSTransition && a.playState === "running"))));`;

/**
 * Chooses the interface language the way a user does, on the configuration page (the main window
 * keeps its language in its own state, so a bare write to the storage would be overwritten), and
 * goes back to the page `page` of the sidebar.
 */
export async function chooseLanguage(driver, language, page) {
  // The navigation is drawn once the page has loaded, which a loaded machine can leave until after
  // the window shows.
  await waitFor("the navigation", () =>
    driver.execute(
      "const item = document.querySelector('.app-nav [data-page=configuration]'); if (!item) return false;" + "item.click(); return true;",
    ),
  );
  await waitFor(`${language} chosen`, () =>
    driver.execute(
      "const s = document.getElementById('interface-language'); if (!s) return false;" +
        "if (s.value !== arguments[0]) { s.value = arguments[0]; s.dispatchEvent(new Event('change', {bubbles: true})); }" +
        "return document.documentElement.lang === arguments[0];",
      [language],
    ),
  );
  await driver.execute("document.querySelector(`.app-nav [data-page='${arguments[0]}']`).click(); document.activeElement?.blur?.();", [
    page,
  ]);
  await waitFor(`the page ${page}`, () =>
    driver.execute("return document.querySelector(`.app-nav [data-page='${arguments[0]}']`).getAttribute('aria-current') === 'page';", [
      page,
    ]),
  );
  await driver.hostRoundTrip();
}
