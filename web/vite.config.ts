import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { testSlowness } from "./test/slowness";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The one chunk both documents import: the interface library, the host layer, the logo
// addresses, the shared formats and the plain failure sentences. The documents load three scripts
// (this chunk, the main script, the splash script), whose digests the program's security policy
// lists. The main script's later parts (every page but the dashboard, and the editor: see
// app/lazyPages.tsx) are files of their own that it imports when first shown; the policy's 'self'
// admits them, and the program embeds every file of the build.
const SHARED_CHUNK = "tarvoni-logo-wordmark";

function inSharedChunk(id: string): boolean {
  const path = id.replace(/\\/g, "/");
  return (
    /\/node_modules\/(react|react-dom|scheduler)\//.test(path) ||
    path.includes("/web/host/") ||
    path.endsWith("/web/common/logos.ts") ||
    path.endsWith("/web/common/format.ts") ||
    path.endsWith("/web/common/storage.ts") ||
    path.endsWith("/web/common/outsideFailure.ts") ||
    path.endsWith("/web/common/OutsideFailureText.tsx") ||
    path.startsWith("\0") // bundler helpers shared by both entries
  );
}

// Caption fonts keep their family name in the served file name.
const FONT_FILES: Record<string, string> = {
  "montserrat-latin-wght-normal": "Montserrat",
  "poppins-latin-400-normal": "Poppins",
  "inter-latin-wght-normal": "Inter",
  "plus-jakarta-sans-latin-wght-normal": "PlusJakartaSans",
  "bebas-neue-latin-400-normal": "BebasNeue",
  "anton-latin-400-normal": "Anton",
  "oswald-latin-wght-normal": "Oswald",
  "archivo-black-latin-400-normal": "ArchivoBlack",
  "roboto-latin-wght-normal": "Roboto",
  "lilita-one-latin-400-normal": "LilitaOne",
};

function assetName(fileName: string | undefined): string {
  const base = (fileName ?? "asset").replace(/^.*[\\/]/, "").replace(/\.[^.]+$/, "");
  const family = FONT_FILES[base];
  return `assets/${family ?? "[name]"}-[hash][extname]`;
}

// The module that imports the later parts of the main script.
const LAZY_PARTS = "/web/app/lazyPages.tsx";

// Fails the build when the output would not match what the program embeds and loads: the three
// document scripts (the splash and the shared chunk importing nothing more), later parts that
// only the main script's import() reaches and that bring no style sheet of their own (all rules
// are in the main style sheet, so nothing draws unstyled), each later part really in a file of its
// own (a page imported eagerly again would put it back in the main script), and no inline script
// in either document.
function checkOutput(): Plugin {
  return {
    name: "tarvoni-check-output",
    apply: "build",
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle).filter((file) => file.type === "chunk");
      const names = (list: { fileName: string }[]) =>
        list
          .map((chunk) => chunk.fileName)
          .sort()
          .join(", ");
      const documentScript = (name: string) =>
        chunks.filter((chunk) => new RegExp(`^assets/${name}-[A-Za-z0-9_-]{8}\\.js$`).test(chunk.fileName));
      const [main, splash, shared] = ["main", "splash", SHARED_CHUNK].map(documentScript);
      if (main.length !== 1 || splash.length !== 1 || shared.length !== 1) {
        this.error(`expected one main, splash and shared script, got: ${names(chunks)}`);
      }
      const documents = [main[0], splash[0], shared[0]];
      for (const chunk of [splash[0], shared[0]]) {
        const extra = [...chunk.imports, ...chunk.dynamicImports].filter((name) => name !== shared[0].fileName);
        if (extra.length > 0) {
          this.error(
            `${chunk.fileName} imports ${extra.join(", ")}; ` +
              "modules that both documents import belong in the shared chunk (inSharedChunk)",
          );
        }
      }
      const parts = chunks.filter((chunk) => !documents.includes(chunk));
      const entries = parts.filter((chunk) => chunk.isEntry);
      if (entries.length > 0) this.error(`unexpected entry scripts: ${names(entries)}`);
      for (const chunk of [shared[0], ...parts]) {
        const sheets = [...(chunk.viteMetadata?.importedCss ?? [])];
        if (sheets.length > 0) {
          this.error(`${chunk.fileName} brings its own style sheets (${sheets.join(", ")}); import them in app/pageStyles.ts`);
        }
      }
      const lazyPages = [...this.getModuleIds()].find((id) => id.replace(/\\/g, "/").endsWith(LAZY_PARTS));
      const lazyTargets = lazyPages ? (this.getModuleInfo(lazyPages)?.dynamicallyImportedIds ?? []) : [];
      if (lazyTargets.length === 0) this.error(`${LAZY_PARTS} imports no later part`);
      for (const target of lazyTargets) {
        const own = parts.find((chunk) => chunk.facadeModuleId === target && chunk.isDynamicEntry);
        const eager = documents.find((chunk) => target in chunk.modules);
        if (!own || eager) {
          this.error(
            `${target} is in ${eager?.fileName ?? "no file of its own"}: a later part is imported by the start ` +
              "(import it through app/lazyPages.tsx only)",
          );
        }
      }
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".html")) continue;
        const html = String(file.source);
        for (const tag of html.match(/<script\b[^>]*>/g) ?? []) {
          if (!/\bsrc=/.test(tag)) this.error(`${file.fileName} has an inline script`);
        }
        for (const part of parts) {
          if (html.includes(part.fileName)) this.error(`${file.fileName} loads the later part ${part.fileName}`);
        }
      }
    },
  };
}

export default defineConfig({
  root: here("."),
  base: "/",
  plugins: [react(), checkOutput()],
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
  build: {
    outDir: here("dist"),
    emptyOutDir: true,
    target: "es2021",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { main: here("index.html"), splash: here("splash.html") },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (asset) => assetName(asset.names?.[0] ?? asset.name),
        manualChunks: (id) => (inSharedChunk(id) ? SHARED_CHUNK : undefined),
      },
    },
  },
  test: {
    environment: "jsdom",
    // Worker threads start faster than child processes: about 15% less time on two cores.
    pool: "threads",
    include: ["test/**/*.test.{ts,tsx}"],
    setupFiles: ["test/setup.ts"],
    restoreMocks: true,
    // The limits catch a test that hangs, not a slow one. The page tests render the whole window:
    // the slowest takes 5 s on a quiet machine and 35 s beside the other tiers at their busiest,
    // later in a run than the slowness scripts/run-tests measured at its start (which stretches
    // these). Hooks render pages too, and get the same.
    testTimeout: Math.round(90_000 * testSlowness()),
    hookTimeout: Math.round(90_000 * testSlowness()),
  },
});
