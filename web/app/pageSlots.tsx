// Fills the page slots of `common/pageSlots` with the pages' own parts. Called once by the entry
// point before the first render.
import { providePageSlots } from "../common/pageSlots";
import type { MultiStreamResult } from "../multistream/results/resultRecords";
import { TikTokLiveCard } from "../multistream/TikTokLiveCard";
import { openPublishPicker } from "../publish/PublishDialogs";
import { ResultsPanel } from "../results/ResultsPanel";
import { UpdatesSection } from "../updates/UpdateViews";
import { InWindowEditor, MultiStreamResultEditor } from "./lazyPages";

export function provideAppPageSlots(): void {
  providePageSlots({
    InWindowEditor,
    MultiStreamResultEditor: ({ result, ...props }) => (
      <MultiStreamResultEditor {...props} result={result as unknown as MultiStreamResult} />
    ),
    ResultsPanel,
    UpdatesSection,
    TikTokLiveCard,
    openPublishPicker,
  });
}
