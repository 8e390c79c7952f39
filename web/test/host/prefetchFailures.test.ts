// @vitest-environment node
// The kinds of a failed prefetch the page decides on are the contract's (build/bin/tarvoni_command_list
// --prefetch-failure-codes): the same codes, each asking for action or not, each the same kind of job failure.
import { describe, expect, it } from "vitest";
import { PREFETCH_FAILURE_CODES } from "../../host/prefetchFailures";
import { hostList } from "./hostLists";

interface DeclaredKind {
  code: string;
  action_required: boolean;
  job_code: string;
}

describe("the prefetch failure codes on the page", () => {
  it("are the contract's, both ways, with the same action and job failure", () => {
    const declared = Object.fromEntries(
      hostList<DeclaredKind[]>("--prefetch-failure-codes").map((kind) => [
        kind.code,
        { actionRequired: kind.action_required, jobCode: kind.job_code },
      ]),
    );
    expect(PREFETCH_FAILURE_CODES).toEqual(declared);
  });
});
