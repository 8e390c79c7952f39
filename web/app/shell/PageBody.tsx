// The page the main window shows: the one place that knows every page.
import type { ConfigurationTab, PageId } from "../../common/pageIds";
import { useShell } from "../../common/shellContext";
import { openYouTubeSessionLogin } from "../../common/youtubeSession";
import { AccountPage } from "../../account/AccountPage";
import { ConfigurationPage } from "../../configuration/ConfigurationPage";
import { DashboardPage } from "../../dashboard/DashboardPage";
import { HistoryPage } from "../../history/HistoryPage";
import { MultistreamPage } from "../../multistream/MultistreamPage";
import { ResultsPage } from "../../multistream/results/ResultsPage";
import { UploadPage } from "../../publish/UploadPage";
import { useUploadSnapshot } from "../../publish/uploadRuntime";
import { TutorialPage } from "../../tutorials/TutorialPage";
import { WhatsNewRoute } from "../../whatsnew/WhatsNewPage";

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
