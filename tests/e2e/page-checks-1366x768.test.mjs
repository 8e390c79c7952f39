// The page walk's checks in the real program on a 1366x768 screen (page_walk.mjs).
// e2e-time-limit: 300
import { checkPagesOnScreen } from "./page_walk.mjs";

await checkPagesOnScreen([1366, 768]);
