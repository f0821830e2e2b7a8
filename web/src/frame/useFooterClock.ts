// The footer's changing values: clock, run time, reachability and the size
// of the downloads folder.

import { useEffect, useState } from "react";
import { invoke, isInShell } from "../shell/bridge";
import { PROBE_TARGET } from "../vendor";
import type { Theme } from "../theme/themes";

export const CLOCK_MS = 1_000;
export const PROBE_MS = 2_500;
export const CACHE_SIZE_MS = 10_000;

const two = (n: number) => String(n).padStart(2, "0");

export function formatTime(d: Date): string {
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function formatDate(d: Date): string {
  return `${two(d.getDate())}.${two(d.getMonth() + 1)}`;
}

/** Whole seconds since the start, as hours (not wrapped at 24), minutes and seconds. */
export function formatUptime(elapsedMs: number): string {
  const total = Math.max(0, Math.floor(elapsedMs / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return `${two(h)}:${two(m)}:${two(s)}`;
}

/** A short latency is white on the dark theme; on the paper of the light and minimal themes
    white would vanish, so there it takes the theme's text colour. */
export function latencyColor(ping: number | undefined, theme: Theme = "dark"): string {
  if (ping === undefined) return "var(--accent-hot)";
  if (ping < 150) return theme === "dark" ? "#fff" : "var(--text)";
  if (ping < 400) return "var(--accent)";
  return "var(--accent-hot)";
}

/** A timed HEAD request of the page's own, for a plain browser. */
async function browserProbe(url: string): Promise<number | undefined> {
  const started = performance.now();
  try {
    const response = await fetch(url, { method: "HEAD", cache: "no-store" });
    if (!response.ok) return undefined;
    return Math.round(performance.now() - started);
  } catch {
    return undefined;
  }
}

async function probe(): Promise<number | undefined> {
  if (!isInShell()) return browserProbe(PROBE_TARGET);
  try {
    return await invoke("ping_host", { url: PROBE_TARGET });
  } catch {
    return undefined;
  }
}

export interface FooterClock {
  time: string;
  date: string;
  ping: number | undefined;
  uptime: string;
  cacheSize: number | undefined;
}

export function useFooterClock(): FooterClock {
  const [time, setTime] = useState("--:--:--");
  const [date, setDate] = useState("--.--.----");
  const [uptime, setUptime] = useState("00:00:00");
  const [ping, setPing] = useState<number | undefined>(undefined);
  const [cacheSize, setCacheSize] = useState<number | undefined>(undefined);

  useEffect(() => {
    const startedAt = Date.now();
    let alive = true;

    // A hidden window shows no clock: the next tick after it comes back sets the values.
    const tick = () => {
      if (document.hidden) return;
      const now = new Date();
      setTime(formatTime(now));
      setDate(formatDate(now));
      setUptime(formatUptime(now.getTime() - startedAt));
    };
    // Probes overlap on purpose: the one that finishes last sets the value.
    const runProbe = () => {
      void probe().then((ms) => {
        if (alive) setPing(ms);
      });
    };
    const runCacheSize = () => {
      if (!isInShell()) return;
      invoke("downloads_dir_size").then(
        (mb) => alive && setCacheSize(mb),
        () => alive && setCacheSize(undefined),
      );
    };

    tick();
    runProbe();
    runCacheSize();
    const timers = [
      setInterval(tick, CLOCK_MS),
      setInterval(runProbe, PROBE_MS),
      setInterval(runCacheSize, CACHE_SIZE_MS),
    ];
    document.addEventListener("visibilitychange", tick);
    return () => {
      alive = false;
      timers.forEach(clearInterval);
      document.removeEventListener("visibilitychange", tick);
    };
  }, []);

  return { time, date, ping, uptime, cacheSize };
}
