// @vitest-environment node
// The job options the page writes are the contract's (build/bin/tarvoni_command_list --job-options,
// from src/contract/job_options.cpp): the same fields both ways, each with the page's default and
// of its declared kind. The fields the host adds on the way are declared there and never written here.
import { describe, expect, it } from "vitest";
import { DEFAULT_JOB_OPTIONS } from "../../common/jobOptions";
import { hostList } from "../host/hostLists";

interface DeclaredOption {
  name: string;
  kind: "flag" | "number" | "text" | "text_list" | "choice";
  default: unknown;
  reader: "worker" | "page" | "host";
  reason: string;
}

const KIND_OF: Record<DeclaredOption["kind"], (value: unknown) => boolean> = {
  flag: (value) => typeof value === "boolean",
  number: (value) => typeof value === "number",
  text: (value) => typeof value === "string",
  text_list: (value) => Array.isArray(value) && value.every((entry) => typeof entry === "string"),
  choice: (value) => typeof value === "string" || typeof value === "number",
};

/** The differences between the page's defaults and the declared fields, as readable lines. */
function optionDifferences(declared: readonly DeclaredOption[], page: Readonly<Record<string, unknown>>): string[] {
  const differences: string[] = [];
  const written = declared.filter((field) => field.reader !== "host");
  for (const name of Object.keys(page)) {
    if (name === "resume_key") continue;
    if (!written.some((field) => field.name === name)) differences.push(`the page writes ${name}, the contract has no such field`);
  }
  for (const field of declared) {
    const here = Object.prototype.hasOwnProperty.call(page, field.name);
    if (field.reader === "host") {
      if (here) differences.push(`the page writes ${field.name}, which only the host adds`);
      continue;
    }
    if (!here) differences.push(`the contract has ${field.name}, missing from the page's options`);
    else if (!KIND_OF[field.kind](page[field.name])) differences.push(`${field.name} is no ${field.kind} on the page`);
    else if (JSON.stringify(page[field.name]) !== JSON.stringify(field.default))
      differences.push(
        `${field.name} defaults to ${JSON.stringify(page[field.name])} on the page, ${JSON.stringify(field.default)} in the contract`,
      );
  }
  return differences;
}

describe("the job options", () => {
  const declared = hostList<DeclaredOption[]>("--job-options");

  it("are the contract's fields, both ways, with the same defaults and kinds", () => {
    expect(optionDifferences(declared, DEFAULT_JOB_OPTIONS)).toEqual([]);
  });

  it("find a field written on one side only, a changed default and a wrong kind", () => {
    const planted = { ...DEFAULT_JOB_OPTIONS, planted_field: 1, clip_count: 7, detect_faces: "yes", ytdlp_update_dir: "/x" } as Record<
      string,
      unknown
    >;
    delete planted.brand_name;
    expect(optionDifferences(declared, planted)).toEqual([
      "the page writes planted_field, the contract has no such field",
      "the page writes ytdlp_update_dir, the contract has no such field",
      "detect_faces is no flag on the page",
      "clip_count defaults to 7 on the page, 5 in the contract",
      "the contract has brand_name, missing from the page's options",
      "the page writes ytdlp_update_dir, which only the host adds",
    ]);
  });
});
