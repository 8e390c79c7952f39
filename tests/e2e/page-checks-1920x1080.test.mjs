// The page walk's checks in the real program on a 1920x1080 screen (page_walk.mjs).
// e2e-time-limit: 300
import { checkPagesOnScreen } from "./page_walk.mjs";

await checkPagesOnScreen([1920, 1080]);
