// Tarvoni runs on Linux: no text the host, the worker or the interface can show names Windows, its
// file manager, its folders or its programs. Every string literal of the sources is read (comments
// and names in code are not texts a user sees).
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { describe, expect, it } from "vitest";

const repository = resolve(__dirname, "../../..");

const WINDOWS_WORDS: ReadonlyArray<[string, RegExp]> = [
  ["Windows", /\bWindows\b/],
  ["Explorer", /\bExplorer\b/],
  ["%APPDATA%", /%(?:LOCAL)?APPDATA%/i],
  ["a drive letter", /\b[A-Z]:\\/],
  [".exe", /\.exe\b/i],
];

function sourceFiles(folder: string, extensions: readonly string[]): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!["node_modules", "dist", "test", "browser-test", "__pycache__"].includes(entry.name))
        found.push(...sourceFiles(path, extensions));
    } else if (extensions.some((extension) => entry.name.endsWith(extension))) found.push(path);
  }
  return found;
}

// The string literals of a C++, Python or TypeScript file, comments left out.
function stringLiterals(text: string): string[] {
  const literals: string[] = [];
  const pattern = /\/\/[^\n]*|\/\*[\s\S]*?\*\/|(?<![\w"])#[^\n]*|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|`(?:\\.|[^`\\])*`/g;
  for (const match of text.matchAll(pattern)) {
    const token = match[0];
    if (token.startsWith("//") || token.startsWith("/*") || token.startsWith("#")) continue;
    literals.push(token.slice(1, -1));
  }
  return literals;
}

describe("texts a user can see on Linux", () => {
  it("name no Windows words in the host, the worker or the interface", () => {
    const files = [
      ...sourceFiles(join(repository, "src"), [".cpp", ".hpp"]),
      ...sourceFiles(join(repository, "worker"), [".cpp", ".hpp", ".py"]),
      ...sourceFiles(join(repository, "web"), [".ts", ".tsx"]),
    ];
    expect(files.length).toBeGreaterThan(100);
    const found: string[] = [];
    for (const file of files) {
      for (const literal of stringLiterals(readFileSync(file, "utf8"))) {
        for (const [word, pattern] of WINDOWS_WORDS) {
          if (pattern.test(literal)) found.push(`${relative(repository, file)}: ${word} in "${literal.slice(0, 120)}"`);
        }
      }
    }
    expect(found).toEqual([]);
  });
});
