// @vitest-environment node
// The page decides on the host's refusals by their codes (web/host/errors.ts), never by their
// words: the codes it knows are the host's own (build/bin/tarvoni_command_list --error-codes), and
// no page source holds a piece of a coded refusal's message to look for in a failure's text. The
// messages are the real ones: recorded from the host's answers through its bridge, and written
// beside their code in the host's sources (`fail(ErrorCode::..., "...")`).
import { readFileSync } from "node:fs";
import { basename, join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { HOST_ERROR_CODES, WORKER_FAILURE_CODES } from "../../host/errors";
import { sourceTexts } from "../common/pageSourceTexts";
import { REPOSITORY, sourceFiles, stringLiterals } from "../common/sourceMessages";
import { recordedOutput } from "../recorded";
import { hostList, nameDifferences } from "./hostLists";

const CODED_FAIL = /fail\(\s*ErrorCode::(\w+)\s*,([^;]*);/g;

/** The messages of the host's refusals that carry a code other than the generic one. */
function codedMessages(): string[] {
  const recorded = recordedOutput<Record<string, { message: string; code: string }>>("host_error_rejections");
  const messages = Object.values(recorded)
    .filter((rejection) => rejection.code !== "failed")
    .map((rejection) => rejection.message);
  for (const file of sourceFiles(join(REPOSITORY, "src"), (name) => name.endsWith(".cpp"))) {
    for (const [, code, rest] of readFileSync(file, "utf8").matchAll(CODED_FAIL)) {
      if (code !== "failed") messages.push(...stringLiterals(rest).map(({ text }) => text));
    }
  }
  return messages;
}

// The page's sources, less tests, tools, the build's output and the packages; the phrase tables
// translate the host's texts word for word and decide nothing.
const SKIPPED = new Set(["test", "browser-test", "scripts", "dist", "node_modules", "serviceTexts"]);
const isPageSource = (name: string) => /\.tsx?$/.test(name) && !name.endsWith(".d.ts") && !/Phrases\.ts$/.test(name);

// Searches that share words with a coded refusal but read another text, and why.
const OTHER_TEXTS = new Map<string, string>([
  [
    'web/editor/party/usePartyState.ts "tidak ditemukan"',
    "an edit context's failure (the worker's text) for a party clip whose POV file is gone",
  ],
  // Labels and phrases the page shows, sharing words with a refusal of an invalid choice; none is searched for.
  ['web/common/phrases.ts "Minimum duration"', "the English of a duration label"],
  ['web/common/phrases.ts "Maximum duration"', "the English of a duration label"],
  ['web/configuration/GpuPanel.tsx "Model Whisper"', "a settings label"],
  ['web/configuration/GpuPanel.tsx "Preset GPU"', "a settings label"],
  ['web/dashboard/ProcessDetailsDialog.tsx "tidak ada"', "a value shown for an empty field"],
  ['web/editor/compilation/HighlightEditor.tsx "Segmen Highlight"', "the highlight editor's heading and list label"],
  ['web/editor/frames/StreamMapSection.tsx "tidak ada"', "a value shown for an empty field"],
  ['web/editor/tools/identity/IdentityPanel.tsx "Tidak ada"', "a value shown for an empty field"],
]);

/** Texts of the page (two words or more) that are pieces of one of the messages. */
function textSearches(messages: readonly string[], files: readonly string[]): string[] {
  const lowered = messages.map((message) => message.toLowerCase());
  const found: string[] = [];
  for (const file of files) {
    for (const { line, text } of sourceTexts(readFileSync(file, "utf8"), basename(file))) {
      const piece = text.trim().toLowerCase();
      if (piece.split(/\s+/).length < 2) continue;
      const where = relative(REPOSITORY, file);
      if (OTHER_TEXTS.has(`${where} "${text}"`)) continue;
      if (lowered.some((message) => message.includes(piece))) found.push(`${where}:${line} "${text}"`);
    }
  }
  return found;
}

describe("the host's error codes on the page", () => {
  it("are the host's codes, both ways", () => {
    expect(nameDifferences(hostList<string[]>("--error-codes"), HOST_ERROR_CODES, "HOST_ERROR_CODES")).toEqual([]);
  });

  it("and the codes of the worker's failures are the contract's, both ways", () => {
    expect(nameDifferences(hostList<string[]>("--worker-failure-codes"), WORKER_FAILURE_CODES, "WORKER_FAILURE_CODES")).toEqual([]);
  });

  it("are what the page decides on: no page source looks for a coded refusal's words", () => {
    const messages = codedMessages();
    expect(messages).toEqual(expect.arrayContaining(["A job is already running.", "Render tidak ditemukan atau sudah selesai."]));
    expect(messages.some((message) => message.startsWith("Kapasitas proses penuh"))).toBe(true);
    const files = sourceFiles(join(REPOSITORY, "web"), isPageSource, SKIPPED);
    expect(textSearches(messages, files)).toEqual([]);
  });

  it("finds a search for a refusal's words", () => {
    const messages = ["Kapasitas proses penuh (2/2: Multi-Stream 2). Tunggu salah satu selesai."];
    const planted = resolve(__dirname, "../fixtures/textSearch.ts.txt");
    expect(textSearches(messages, [planted]).map((line) => line.replace(/^.*:(\d+) /, "$1 "))).toEqual(['2 "Kapasitas proses penuh"']);
  });
});
