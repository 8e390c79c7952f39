// The views of the page walk, in order: each opens from the view before it (`open`), and a dialog
// closes again (`close`) so the next view starts from its page. Controls are found by role and by
// the program's class names, so the same steps work in both languages.

const PAGE_ORDER = ["dashboard", "multistream", "multistream-results", "upload", "tutorial", "history", "configuration", "account", "whatsnew"];

/** Shows a page of the sidebar (by its place there, whatever the language). */
async function showPage(page, id) {
  const index = PAGE_ORDER.indexOf(id);
  await page.evaluate((at) => document.querySelectorAll("nav.app-nav .app-nav-link")[at].click(), index);
  await page.waitForFunction((at) => document.querySelectorAll("nav.app-nav .app-nav-link")[at].getAttribute("aria-current") === "page", index);
  // Away from the sidebar, which widens under the pointer or the keyboard focus.
  await page.mouse.move(700, 400);
  await page.mouse.move(900, 650);
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForFunction(() => document.querySelector(".app-sidebar").getBoundingClientRect().width < 80);
  await page.evaluate(() => window.scrollTo(0, 0));
}

async function closeDialog(page) {
  await page.keyboard.press("Escape");
  await page.getByRole("dialog").first().waitFor({ state: "detached" });
}

const pageView = (id, ready) => ({
  page: id,
  open: async (page) => {
    await showPage(page, id);
    if (ready) await ready(page);
  },
});

const dialogView = (pageId, dialog, open, close) => ({
  page: pageId,
  dialog,
  open: async (page, language) => {
    await showPage(page, pageId);
    await open(page, language);
  },
  close: close ?? closeDialog,
});

const click = (page, selector) => page.locator(selector).first().click();
const dialogShown = (page) => page.getByRole("dialog").first().waitFor();

export const VIEWS = [
  {
    // The reminder to install the browser extension, shown over the dashboard at start while
    // reminders are on.
    page: "dashboard",
    dialog: "extension-reminder",
    open: async (page) => {
      await page.evaluate(() => localStorage.removeItem("zedodavivir.browser-extension-prompt-enabled"));
      await page.reload();
      await dialogShown(page);
    },
    close: async (page) => {
      await closeDialog(page);
      await page.evaluate(() => localStorage.setItem("zedodavivir.browser-extension-prompt-enabled", "false"));
    },
  },
  pageView("dashboard", (page) => page.locator(".dashboard-queue-card").first().waitFor()),
  dialogView("dashboard", "item-config", async (page) => {
    await click(page, ".dashboard-queue-card-waiting button.button-small:not([aria-label])");
    await dialogShown(page);
  }),
  pageView("multistream"),
  pageView("multistream-results"),
  pageView("upload"),
  pageView("tutorial"),
  {
    page: "tutorial",
    dialog: "article",
    open: async (page) => {
      await showPage(page, "tutorial");
      await click(page, ".tutorial-path button");
      await page.locator("article").first().waitFor();
    },
  },
  {
    // The first start's welcome, shown again by forgetting it was answered.
    page: "tutorial",
    dialog: "welcome",
    open: async (page) => {
      await page.evaluate(() => localStorage.removeItem("zedodavivir.tutorial-completed"));
      await page.reload();
      await dialogShown(page);
    },
    close: closeDialog,
  },
  pageView("history"),
  pageView("configuration"),
  {
    page: "configuration",
    dialog: "updates",
    open: async (page) => {
      await showPage(page, "configuration");
      await click(page, ".configuration-tab >> nth=-1");
    },
  },
  pageView("account"),
  pageView("whatsnew"),
];
