// The page walk's checks in the real program on a 1024x700 screen (page_walk.mjs).
// e2e-time-limit: 300
import { checkPagesOnScreen } from "./page_walk.mjs";

await checkPagesOnScreen([1024, 700]);
