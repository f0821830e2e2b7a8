// What a window shows from its first mapped frame on, read off the X screen by the frame probe.
import { spawn } from "node:child_process";
import { sleep, waitFor } from "./webdriver.mjs";

export const LIGHT_VOID = "#f8f6f1";

/**
 * Makes the light theme the page's last choice, as a user's would be: once the page has stored its
 * start theme (so that it cannot write "dark" over it), then reloads into it and waits until the
 * web view has written its storage to disk, which it does a moment later.
 */
export async function chooseLightTheme(s) {
  await waitFor(() => s.execute(`return document.documentElement.getAttribute("data-theme") === "dark"`), {
    what: "the start theme",
  });
  await s.execute(`localStorage.setItem("korvelin-theme", "light"); setTimeout(() => location.reload(), 0);`);
  await waitFor(() => s.execute(`return document.readyState === "complete" &&
    document.documentElement.getAttribute("data-theme") === "light"`), { what: "the light theme" });
  await sleep(2000);
}

/**
 * Starts watching for a window of the class before it exists. `ready` settles once the probe
 * watches; `frames` with every capture from the first mapped one on, for `forMs` after it or
 * until `stop`; `sofar` gives the captures up to now.
 */
export function watchFrames(probe, { wmClass, forMs = 3000, timeoutMs = 60000, env = process.env }) {
  const child = spawn(probe, ["--class", wmClass, "--for", String(forMs), "--timeout", String(timeoutMs)], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let out = "";
  let err = "";
  let markReady;
  const ready = new Promise((resolve) => (markReady = resolve));
  child.stdout.on("data", (d) => {
    out += d;
    if (out.includes('{"ready":true}')) markReady();
  });
  child.stderr.on("data", (d) => (err += d));
  const parsed = () => out.split("\n").filter((l) => l.startsWith('{"t"') && l.endsWith("}")).map((l) => JSON.parse(l));
  const frames = new Promise((resolve, reject) => {
    child.on("error", reject);
    child.on("exit", (code, signal) => {
      markReady();
      const lines = parsed();
      if ((code !== 0 && signal !== "SIGTERM") || lines.length === 0) reject(new Error(`the frame probe ended with ${code}, ${lines.length} frames: ${err}`));
      else resolve(lines);
    });
  });
  frames.catch(() => {});
  return { ready, frames, sofar: parsed, stop: () => child.kill("SIGTERM") };
}
