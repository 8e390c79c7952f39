// The fake account service (with its fake YouTube upload endpoint) as a process of its own for the
// end-to-end tests, and requests to it that trust its certificate.
import { spawn } from "node:child_process";
import fs from "node:fs";
import https from "node:https";
import path from "node:path";
import readline from "node:readline";
import { BINARY, scaled } from "./webdriver.mjs";

// Started from the build; it ends when its standard input closes (see stop()).
export async function startFakeService() {
  const program = path.join(path.dirname(BINARY), "tests", "fake_account_service");
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    lines.once("line", resolve);
    child.once("exit", (code) => reject(new Error(`fake account service ended (${code})`)));
  });
  const { issuer, certificate } = JSON.parse(first);
  // Closing its input lets it end on its own and remove its temporary folder; one that has not
  // ended a few seconds later is stopped.
  const stop = () => {
    child.stdin.end();
    const timer = setTimeout(() => child.kill("SIGTERM"), scaled(3000));
    timer.unref();
    child.once("exit", () => clearTimeout(timer));
  };
  return { child, issuer, ca: fs.readFileSync(certificate), certificate, stop };
}

// One HTTPS request to the fake, trusting its certificate; redirects are not followed.
export function fakeRequest(service, url, { method = "GET", body } = {}) {
  return new Promise((resolve, reject) => {
    const request = https.request(url, { method, ca: service.ca, headers: { "content-type": "application/json" } }, (response) => {
      let text = "";
      response.on("data", (chunk) => (text += chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, text }));
    });
    request.on("error", reject);
    request.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// The fake's request log.
export async function fakeLog(service) {
  return JSON.parse((await fakeRequest(service, `${service.issuer}/__fake/requests`)).text);
}
