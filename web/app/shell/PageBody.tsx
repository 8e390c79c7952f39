// The page the main window shows: the one place that knows every page. Every page but the
// dashboard comes from a script file of its own when first shown (lazyPages).
import type { ConfigurationTab, PageId } from "../../common/pageIds";
import { useShell } from "../../common/shellContext";
import { openYouTubeSessionLogin } from "../../common/youtubeSession";
import { DashboardPage } from "../../dashboard/DashboardPage";
import { AccountPage } from "../../account/AccountPage";
import { useUploadSnapshot } from "../../publish/uploadRuntime";
import { ConfigurationPage, HistoryPage, MultistreamPage, ResultsPage, TutorialPage, UploadPage, WhatsNewRoute } from "../lazyPages";

export function PageBody(props: { page: PageId; tab: ConfigurationTab; tutorialArticle: string | null }) {
  const interruptedUploads = useUploadSnapshot().interruptedAtLoad;
  const shell = useShell();
  switch (props.page) {
    case "dashboard":
      return <DashboardPage interruptedUploads={interruptedUploads} onOpenYoutubeVerification={() => openYouTubeSessionLogin(shell)} />;
    case "multistream":
      return <MultistreamPage />;
    case "multistream-results":
      return <ResultsPage />;
    case "upload":
      return <UploadPage />;
    case "tutorial":
      return <TutorialPage articleId={props.tutorialArticle} />;
    case "history":
      return <HistoryPage />;
    case "configuration":
      return <ConfigurationPage tab={props.tab} />;
    case "account":
      return <AccountPage />;
    case "whatsnew":
      return <WhatsNewRoute />;
  }
}
