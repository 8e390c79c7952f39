// The stress driver (soak.mjs) for a bounded time: about a minute of call floods answered from the
// program's threads, reloads during calls, Edit Workspace windows opened and closed while they
// load, and idle gaps longer than the web engine's; the program survives and answers every call.
// The ten-minute run is `make soak` (bench/README.md).
// e2e-time-limit: 240
import { openMainWindow, test } from "./webdriver.mjs";
import { soak } from "./soak.mjs";

await test("the program survives a minute of the stress driver", async (keep) => {
  const { driver } = await openMainWindow(keep);
  const figures = await soak(driver, 60);
  console.log(`# ${JSON.stringify(figures)}`);
});
