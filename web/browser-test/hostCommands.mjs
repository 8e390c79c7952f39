// The names of HOST_COMMANDS in web/host/commands.ts (one "  name: row(" line each), so the
// stand-in shells of the browser tests answer only commands the program's host has.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const source = readFileSync(fileURLToPath(new URL("../host/commands.ts", import.meta.url)), "utf8");
const block = source.match(/export const HOST_COMMANDS = \{([\s\S]*?)\n\} as const;/);
if (!block) throw new Error("HOST_COMMANDS not found in web/host/commands.ts");

export const HOST_COMMAND_NAMES = [...block[1].matchAll(/^ {2}([a-z0-9_]+): row\(/gm)].map((match) => match[1]);
if (HOST_COMMAND_NAMES.length === 0) throw new Error("no command read from HOST_COMMANDS");
