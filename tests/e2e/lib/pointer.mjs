// Real pointer and key events through the X server, as a user makes them.
import { execFileSync } from "node:child_process";

export const TITLE = "KORVELIN // VOLT-DECK";

export const xdotool = (...args) => execFileSync("xdotool", args.map(String));

/** The launcher window's upper-left corner on the screen. */
export function windowOrigin() {
  const info = execFileSync("xwininfo", ["-name", TITLE], { encoding: "utf8" });
  const x = Number(/Absolute upper-left X:\s+(-?\d+)/.exec(info)[1]);
  const y = Number(/Absolute upper-left Y:\s+(-?\d+)/.exec(info)[1]);
  return { x, y };
}
