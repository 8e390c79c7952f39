// The Indonesian texts the pages write, read from their own sources with the TypeScript parser:
// every string literal, template piece and JSX text outside the phrase tables that holds a common
// Indonesian word. A JSX text is taken as React shows it (lines trimmed and joined by a space).
import { readFileSync } from "node:fs";
import { join, relative } from "node:path";
import ts from "typescript";
import { holdsIndonesian, REPOSITORY, sourceFiles, type SourceText } from "./sourceMessages";

const WEB = join(REPOSITORY, "web");
// Folders that are not the main window's pages: tests, tools, the build's output and the packages,
// and the splash window, whose own table its own test checks against its texts.
const SKIPPED = new Set(["test", "browser-test", "scripts", "dist", "node_modules", "splash"]);

// Sources whose Indonesian is not the interface's own text, or is translated another way.
const AS_WRITTEN_FILES = new Set([
  "indonesianWords.ts", // the words that tell Indonesian text
  "dictionaries.ts", // the key dictionaries, one per language
  "changeHistory.ts", // What's New entries, translated word by word
  "socialText.ts", // a post's title and description, in the video's own language
  "socialHashtags.ts", // the words a hashtag never is
  "introPrompt.ts", // the prompt the user hands to an AI service
]);

/** A page source: TypeScript, neither a phrase table nor a file kept as written. */
const isPageSource = (name: string) =>
  /\.tsx?$/.test(name) && !/Phrases\.ts$|phrases\.ts$|\.d\.ts$/.test(name) && !AS_WRITTEN_FILES.has(name);

const ENTITIES: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

/**
 * A JSX text as React renders it: its entities read, each line trimmed, blank lines dropped, the
 * rest joined by spaces.
 */
function jsxText(source: string): string {
  const raw = source.replace(/&(\w+);/g, (entity, name: string) => ENTITIES[name] ?? entity);
  const lines = raw.split(/\r?\n/);
  if (lines.length === 1) return raw;
  return lines
    .map((line, index) => (index === 0 ? line.trimEnd() : index === lines.length - 1 ? line.trimStart() : line.trim()))
    .filter((line) => line !== "")
    .join(" ");
}

// A value inside a message, as the message's figures stand for it when the page shows it.
const VALUE = "7";

/** A message built of literals and values ("a" + x + "b", `a${x}b`), the values as VALUE. */
function builtText(node: ts.Expression): string | null {
  if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) return node.text;
  if (ts.isTemplateExpression(node)) return node.head.text + node.templateSpans.map((span) => VALUE + span.literal.text).join("");
  if (ts.isParenthesizedExpression(node)) return builtText(node.expression);
  if (ts.isBinaryExpression(node) && node.operatorToken.kind === ts.SyntaxKind.PlusToken) {
    const left = builtText(node.left);
    const right = builtText(node.right);
    if (left === null && right === null) return null;
    return (left ?? VALUE) + (right ?? VALUE);
  }
  return null;
}

// A choice between a text per language (`english ? "Latest changes" : "Perubahan terbaru"`).
const LANGUAGE_CHOICE = /\b(english|language)\b/i;

/** The texts of one source: its messages (literals, templates, joined literals) and JSX texts. */
export function sourceTexts(code: string, fileName: string): Array<{ line: number; text: string }> {
  const source = ts.createSourceFile(
    fileName,
    code,
    ts.ScriptTarget.Latest,
    true,
    fileName.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS,
  );
  const found: Array<{ line: number; text: string }> = [];
  const add = (node: ts.Node, text: string) => {
    if (text.trim() !== "") found.push({ line: source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1, text });
  };
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) return;
    if (ts.isConditionalExpression(node) && LANGUAGE_CHOICE.test(node.condition.getText(source))) return;
    if (ts.isJsxText(node)) return add(node, jsxText(node.text));
    if (ts.isExpression(node)) {
      const text = builtText(node);
      if (text !== null) return add(node, text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return found;
}

export function indonesianPageTexts(): SourceText[] {
  const texts: SourceText[] = [];
  for (const file of sourceFiles(WEB, isPageSource, SKIPPED)) {
    const where = relative(REPOSITORY, file);
    for (const { line, text } of sourceTexts(readFileSync(file, "utf8"), file))
      if (holdsIndonesian(text)) texts.push({ where: `${where}:${line}`, text });
  }
  return texts;
}
