// Registers every page's phrase table with the translator, in the order that decides between
// competing pairs (see `registerPhrases`). Called once by the entry point before the first render.
import { registerPhrases } from "../common/translator";
import { DASHBOARD_PAGE_PHRASES } from "../dashboard/dashboardPagePhrases";
import { QUEUE_DIALOG_PHRASES } from "../dashboard/queueDialogPhrases";
import { HOST_MESSAGE_PHRASES } from "../dashboard/hostMessagePhrases";
import { WORKER_TEXT_PHRASES } from "../common/serviceTexts/workerTextPhrases";
import { HOST_TEXT_PHRASES } from "../common/serviceTexts/hostTextPhrases";
import { RESULTS_PANEL_PHRASES } from "../results/resultsPanelPhrases";
import { HISTORY_PHRASES } from "../history/historyPhrases";
import { EDITOR_WINDOW_PHRASES } from "../editor/editorWindowPhrases";
import { CONFIGURATION_PHRASES } from "../configuration/configurationPhrases";
import { TUTORIAL_PHRASES } from "../tutorials/tutorialPhrases";
import { UPDATE_PHRASES } from "../updates/updatePhrases";
import { PUBLISH_PHRASES } from "../publish/publishPhrases";
import { MULTISTREAM_PHRASES } from "../multistream/multistreamPhrases";
import { DASHBOARD_PHRASES } from "../multistream/dashboard/dashboardPhrases";
import { EDIT_RENDER_PHRASES } from "../editor/render/editRenderPhrases";
import { PARTY_MODE_PHRASES } from "../editor/party/partyPhrases";
import { RESULTS_PHRASES } from "../multistream/results/resultsPhrases";
import { EDITOR_PHRASES } from "../editor/editorPhrases";
import { PAGE_RESTART_PHRASES } from "./shell/pageRestart";

export function registerPagePhrases(): void {
  registerPhrases(DASHBOARD_PAGE_PHRASES);
  registerPhrases(QUEUE_DIALOG_PHRASES);
  registerPhrases(HOST_MESSAGE_PHRASES);
  registerPhrases(WORKER_TEXT_PHRASES);
  registerPhrases(HOST_TEXT_PHRASES);
  registerPhrases(RESULTS_PANEL_PHRASES);
  registerPhrases(HISTORY_PHRASES);
  registerPhrases(EDITOR_WINDOW_PHRASES);
  registerPhrases(CONFIGURATION_PHRASES);
  registerPhrases(TUTORIAL_PHRASES, { deferToEarlier: true });
  registerPhrases(UPDATE_PHRASES);
  registerPhrases(PUBLISH_PHRASES);
  registerPhrases(MULTISTREAM_PHRASES);
  registerPhrases(DASHBOARD_PHRASES);
  registerPhrases(EDIT_RENDER_PHRASES);
  registerPhrases(PARTY_MODE_PHRASES);
  registerPhrases(RESULTS_PHRASES);
  registerPhrases(PAGE_RESTART_PHRASES);
  registerPhrases(EDITOR_PHRASES);
}
