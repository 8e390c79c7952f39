// The process tree of a bench's program, read from /proc: shared by bench.mjs and idle.mjs.
import fs from "node:fs";
import { descendants } from "../tests/e2e/webdriver.mjs";

export const TICK = 100; // USER_HZ: clock ticks per second of /proc's times (100 on Linux)

// A process's (or a thread's) name and its stat fields from the state (3rd) on; throws for one
// that ended.
export function statOf(path) {
  const text = fs.readFileSync(path, "utf8");
  return { name: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")), f: text.slice(text.lastIndexOf(")") + 2).split(" ") };
}

// The program's process and every process below it.
export const tree = (pid) => [pid, ...descendants(pid)];

// Seconds of CPU of one process of the tree from its stat fields; the root's ended children it
// waited for count through its children's times.
export const processCpu = (f, isRoot) => (Number(f[11]) + Number(f[12]) + (isRoot ? Number(f[13]) + Number(f[14]) : 0)) / TICK;

// Proportional set size of one process in MB; throws for one that ended.
export const processPss = (pid) => Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;

// MB of PSS of the whole tree.
export function treePss(pid) {
  let mb = 0;
  for (const each of tree(pid)) {
    try {
      mb += processPss(each);
    } catch {
      // ended meanwhile
    }
  }
  return mb;
}

// Seconds of CPU of the whole tree.
export function treeCpu(pid) {
  let seconds = 0;
  for (const [i, each] of tree(pid).entries()) {
    try {
      seconds += processCpu(statOf(`/proc/${each}/stat`).f, i === 0);
    } catch {
      // ended meanwhile
    }
  }
  return seconds;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
export const min = (values) => Math.min(...values);
