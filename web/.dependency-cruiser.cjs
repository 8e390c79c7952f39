// The interface's layers, checked by `npm run check:layers` (part of scripts/run-web-tests).
// Top: `app/` (entry points, page list, the main window's frame). Middle: one folder per page or
// window. Bottom: `host/` and `common/`. Imports only point down; a page reaches another page only
// through a module at the bottom.
const PAGES = "(dashboard|results|history|editor|multistream|publish|account|configuration|tutorials|whatsnew|updates|splash)";

module.exports = {
  forbidden: [
    {
      name: "no-cycles",
      comment: "Modules import each other in one direction only.",
      severity: "error",
      from: {},
      to: { circular: true },
    },
    {
      name: "bottom-imports-only-bottom",
      comment: "common/ and host/ import no page and not the app.",
      severity: "error",
      from: { path: "^(common|host)/" },
      to: { path: `^(app|${PAGES})/` },
    },
    {
      name: "page-imports-itself-and-bottom",
      comment: "A page folder imports only itself, common/, host/ and npm packages.",
      severity: "error",
      from: { path: `^${PAGES}/` },
      to: { path: `^(app|${PAGES})/`, pathNot: "^$1/" },
    },
    {
      name: "only-entry-points-import-app",
      comment: "Nothing outside app/ imports app/.",
      severity: "error",
      from: { pathNot: "^app/" },
      to: { path: "^app/" },
    },
    {
      name: "known-folders-only",
      comment: "Every source folder is the app, a page or the bottom; a new folder is placed in a layer first.",
      severity: "error",
      from: { path: "/", pathNot: `^(app|common|host|src|${PAGES})/` },
      to: {},
    },
    {
      name: "not-to-unresolvable",
      comment: "Every import resolves to a file or an installed package.",
      severity: "error",
      from: {},
      to: { couldNotResolve: true },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    exclude: { path: "^(node_modules|dist|test|browser-test|scripts)/|^[^/]+\\.(js|cjs|mjs|ts)$" },
    tsConfig: { fileName: "tsconfig.json" },
    tsPreCompilationDeps: true,
    combinedDependencies: false,
    enhancedResolveOptions: { extensions: [".ts", ".tsx", ".js", ".mjs", ".json"] },
  },
};
