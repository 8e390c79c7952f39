// The checks the page walk runs on every view, by module name (checks/<name>.mjs exporting
// `async check(page, view)`, which resolves with the problems it found, each naming the control
// and the view). Add a check here.
export const CHECKS = ["style", "offscreen", "language", "notices"];
