// The views of the page walk, in order: each opens from the view before it (`open`), and a dialog
// closes again (`close`) so the next view starts from its page. Controls are found by role and by
// the program's class names, so the same steps work in both languages.

const PAGE_ORDER = ["dashboard", "multistream", "multistream-results", "upload", "tutorial", "history", "configuration", "account", "whatsnew"];

/** Shows a page of the sidebar (by its place there, whatever the language). */
async function showPage(page, id) {
  const index = PAGE_ORDER.indexOf(id);
  await page.evaluate((at) => document.querySelectorAll("nav.app-nav .app-nav-link")[at].click(), index);
  await page.waitForFunction((at) => document.querySelectorAll("nav.app-nav .app-nav-link")[at].getAttribute("aria-current") === "page", index);
  // Away from the sidebar, which widens under the pointer.
  await page.mouse.move(900, 650);
  await page.evaluate(() => window.scrollTo(0, 0));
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
  close: close ?? (async (page) => {
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").first().waitFor({ state: "detached" });
  }),
});

export const VIEWS = [
  pageView("dashboard", (page) => page.locator(".queue-card, [class*=queue]").first().waitFor()),
  pageView("multistream"),
  pageView("multistream-results"),
  pageView("upload"),
  pageView("tutorial"),
  pageView("history"),
  pageView("configuration"),
  pageView("account"),
  pageView("whatsnew"),
];
