// A private X server for the window benchmarks; DISPLAY points at it once it is up.
import { spawn } from "node:child_process";

export async function startDisplay() {
  const xvfb = await new Promise((resolve) => {
    const p = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    p.stdio[3].on("data", (d) => resolve({ p, display: `:${String(d).trim()}` }));
  });
  process.env.DISPLAY = xvfb.display;
  return xvfb;
}
