// The page shown, the configuration tab and the tutorial article, with the scroll position each
// page was left at (the shell owns it: a reload starts at the top, a page shown again where it was).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { ConfigurationTab, PageId } from "../../common/pageIds";

/**
 * Scrolls to a remembered offset. A page whose content is still growing (pictures, restored
 * cards) cannot be scrolled that far at once, so it tries again on the next frames for a moment.
 */
function restoreScroll(top: number): () => void {
  window.scrollTo(0, top);
  let frames = 30;
  let frame = 0;
  const again = () => {
    if (frames-- <= 0 || Math.abs(window.scrollY - top) < 1) return;
    window.scrollTo(0, top);
    frame = window.requestAnimationFrame(again);
  };
  if (top > 0 && typeof window.requestAnimationFrame === "function") frame = window.requestAnimationFrame(again);
  return () => window.cancelAnimationFrame(frame);
}

export function usePageNavigation() {
  // Pages, the configuration tab and the scroll position each page was left at.
  const [page, setPage] = useState<PageId>("dashboard");
  const [configurationTab, setConfigurationTab] = useState<ConfigurationTab>("all");
  const [submenuOpen, setSubmenuOpen] = useState(false);
  const [tutorialArticle, setTutorialArticle] = useState<string | null>(null);
  const pageRef = useRef<PageId>(page);
  const scrollMemory = useRef(new Map<PageId, number>());

  const openPage = useCallback((next: PageId) => {
    if (next !== pageRef.current) {
      scrollMemory.current.set(pageRef.current, window.scrollY);
      pageRef.current = next;
    }
    if (next !== "configuration") setConfigurationTab("all");
    setPage(next);
  }, []);

  // The shell owns the scroll position: a reload starts at the top instead of where the browser
  // would put back an offset of the page before it.
  useEffect(() => {
    if ("scrollRestoration" in window.history) window.history.scrollRestoration = "manual";
  }, []);

  const shownPage = useRef<PageId>(page);
  useLayoutEffect(() => {
    if (shownPage.current === page) return;
    shownPage.current = page;
    return restoreScroll(scrollMemory.current.get(page) ?? 0);
  }, [page]);

  const openConfigurationTab = useCallback(
    (tab: ConfigurationTab) => {
      openPage("configuration");
      setConfigurationTab(tab);
      setSubmenuOpen(false);
      window.setTimeout(() => window.scrollTo({ top: 0, behavior: "smooth" }), 0);
    },
    [openPage],
  );

  const openTutorial = useCallback(
    (article: string) => {
      setTutorialArticle(article);
      openPage("tutorial");
    },
    [openPage],
  );

  return {
    page,
    openPage,
    configurationTab,
    openConfigurationTab,
    submenuOpen,
    setSubmenuOpen,
    tutorialArticle,
    setTutorialArticle,
    openTutorial,
  };
}
