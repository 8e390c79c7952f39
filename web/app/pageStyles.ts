// Every page's style sheets, in the main style sheet that the window loads at start. The pages
// that come later as scripts of their own (lazyPages) bring no style sheet: the rules of one page
// are used by others (the editor's by the dashboard's clip cards, the results' by the multi-stream
// page), and a page whose rules came only with its script would draw unstyled for a moment.
// The order is the cascade's: later sheets win over earlier ones of the same weight.
import "../editor/party/party.css";
import "../common/editRender/render.css";
import "../editor/tools/tools.css";
import "../editor/compilation/compilation.css";
import "../editor/frames/frames.css";
import "../editor/workspace/editor.css";
import "../configuration/configuration.css";
import "../dashboard/dashboard.css";
import "../history/history.css";
import "../multistream/parties/parties.css";
import "../multistream/multistream.css";
import "../multistream/dashboard/dashboard.css";
import "../multistream/results/results.css";
import "../publish/upload.css";
import "../tutorials/tutorial.css";
import "../whatsnew/whatsnew.css";
import "../multistream/resultEditor/multistreamEditor.css";
import "../results/results.css";
