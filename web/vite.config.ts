import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

/** TARVONI_TEST_SLOWNESS as scripts/run-tests measured it (1 when unset), at most 10. */
function testSlowness(): number {
  const figure = Number(process.env.TARVONI_TEST_SLOWNESS);
  return Number.isFinite(figure) && figure > 1 ? Math.min(figure, 10) : 1;
}

// The one chunk both documents import: the interface library, the host layer, the logo
// addresses, the shared formats and the plain failure sentences. The program's security policy lists exactly three script digests (this chunk, the
// main script, the splash script), so nothing may end up in a fourth script file.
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

// Fails the build when the output would not match what the program embeds: exactly the three
// scripts, and no inline script in either document.
function checkOutput(): Plugin {
  return {
    name: "tarvoni-check-output",
    apply: "build",
    generateBundle(_options, bundle) {
      const scripts = Object.values(bundle)
        .filter((file) => file.type === "chunk")
        .map((file) => file.fileName)
        .sort();
      const expected = /^assets\/(main|splash|tarvoni-logo-wordmark)-[A-Za-z0-9_-]{8}\.js$/;
      if (scripts.length !== 3 || !scripts.every((name) => expected.test(name))) {
        this.error(
          `expected the main, splash and shared scripts only, got: ${scripts.join(", ")}; ` +
            "modules that both documents import belong in the shared chunk (inSharedChunk)",
        );
      }
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".html")) continue;
        const html = String(file.source);
        for (const tag of html.match(/<script\b[^>]*>/g) ?? []) {
          if (!/\bsrc=/.test(tag)) this.error(`${file.fileName} has an inline script`);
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
    // The page tests render the whole window; on a machine shared by several builds they need
    // more than the default 5 s, stretched by the slowness scripts/run-tests measured at its start.
    testTimeout: Math.round(30_000 * testSlowness()),
  },
});
