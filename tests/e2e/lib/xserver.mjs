// What a user does through the X server: real pointer and key events, and other clients'
// windows over the launcher's.
import { execFileSync, spawn } from "node:child_process";
import { waitFor } from "./webdriver.mjs";

export const TITLE = "KORVELIN // VOLT-DECK";

export const xdotool = (...args) => execFileSync("xdotool", args.map(String));

/** The launcher window's upper-left corner on the screen. */
export function windowOrigin() {
  const info = execFileSync("xwininfo", ["-name", TITLE], { encoding: "utf8" });
  const x = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
  const y = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]);
  return { x, y };
}

/** Another client's window over the whole screen, raised; `remove()` closes it. */
export async function coverTheScreen() {
  const root = execFileSync("xwininfo", ["-root"], { encoding: "utf8" });
  const [w, h] = [/Width:\s+(\d+)/.exec(root)[1], /Height:\s+(\d+)/.exec(root)[1]];
  const cover = spawn("xmessage", ["-geometry", `${w}x${h}+0+0`, "cover"], { env: process.env, stdio: "ignore" });
  const remove = () => cover.kill();
  try {
    const id = await waitFor(() => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--class", "Xmessage"], { encoding: "utf8" }).trim().split("\n").pop();
      } catch {
        return null;  // not mapped yet
      }
    }, { what: "the covering window" });
    xdotool("windowmove", id, 0, 0, "windowsize", id, w, h, "windowraise", id);
  } catch (e) {
    remove();
    throw e;
  }
  return { remove };
}
