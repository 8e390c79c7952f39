// @vitest-environment node
// The interface's list of host commands against the program's real command table, both ways:
// the host build prints its table (build/bin/tarvoni_command_list), and every difference in
// names, argument keys or argument kinds fails here.
import { describe, expect, it } from "vitest";
import { listedCommands } from "../../host/commands";
import { hostList } from "./hostLists";

type HostTable = Record<string, { form: string; args: Record<string, string> }>;

const hostTable = () => hostList<HostTable>();

/** The differences of two tables of argument kinds, as readable lines. */
function tableDifferences(host: Record<string, Record<string, string>>, page: Record<string, Record<string, string>>): string[] {
  const lines: string[] = [];
  for (const name of Object.keys(page).sort()) {
    if (!(name in host)) lines.push(`the interface lists ${name}, the host has no such command`);
  }
  for (const name of Object.keys(host).sort()) {
    if (!(name in page)) {
      lines.push(`the host has ${name}, missing from HOST_COMMANDS in web/host/commands.ts`);
      continue;
    }
    const keys = new Set([...Object.keys(host[name]), ...Object.keys(page[name] ?? {})]);
    for (const key of [...keys].sort()) {
      const hostKind = host[name][key] ?? "(none)";
      const pageKind = page[name]?.[key] ?? "(none)";
      if (hostKind !== pageKind) lines.push(`${name}.${key}: host ${hostKind}, interface ${pageKind}`);
    }
  }
  return lines;
}

describe("the interface's list of host commands", () => {
  it("matches the host's command table in names, argument keys and kinds", () => {
    const host = Object.fromEntries(Object.entries(hostTable()).map(([name, row]) => [name, row.args]));
    const listed = listedCommands();
    expect(tableDifferences(host, listed.host)).toEqual([]);
    const landed = Object.keys(listed.pending).filter((name) => name in host);
    expect(landed.map((name) => `${name} has landed in the host: move its line from PENDING_COMMANDS to HOST_COMMANDS`)).toEqual([]);
  });

  it("names a difference of either side", () => {
    expect(
      tableDifferences({ a: { x: "text" }, b: {}, c: { y: "flag?" } }, { a: { x: "text?" }, c: { y: "flag?", z: "u64" }, d: {} }),
    ).toEqual([
      "the interface lists d, the host has no such command",
      "a.x: host text, interface text?",
      "the host has b, missing from HOST_COMMANDS in web/host/commands.ts",
      "c.z: host (none), interface u64",
    ]);
  });
});
