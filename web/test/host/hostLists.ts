// The host's own lists, printed by its build (build/bin/tarvoni_command_list): the command table,
// and with "--error-codes" or "--events" its error codes or the events it sends (and the other
// lists of that tool: "--worker-events", "--job-options", ...). The page's lists
// are checked against them.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { resolve } from "node:path";

export function hostList<T>(...args: string[]): T {
  const buildDir = resolve(process.env.TARVONI_BUILD_DIR ?? resolve(__dirname, "../../../build"));
  const tool = resolve(buildDir, "bin/tarvoni_command_list");
  if (!existsSync(tool)) throw new Error(`${tool} is missing: build the host first (make build)`);
  return JSON.parse(execFileSync(tool, args, { encoding: "utf8" })) as T;
}

/** The differences of two lists of names, as readable lines. */
export function nameDifferences(host: readonly string[], page: readonly string[], pageList: string): string[] {
  return [
    ...page.filter((name) => !host.includes(name)).map((name) => `${pageList} lists ${name}, the host has no such name`),
    ...host.filter((name) => !page.includes(name)).map((name) => `the host has ${name}, missing from ${pageList}`),
  ];
}
