// The launcher's own update: check, download, install. The flow talks to the
// overlay only through UpdateView, which the overlay renders; it outlives the
// overlay's effects when they run twice (development builds), so one overlay
// checks once.

import { checkUpdate } from "../catalog/loader";
import { failureText, getVersion, invoke, isInShell } from "../shell/bridge";
import type { CommandResult } from "../shell/commands";
import { onDownloadProgress } from "../shell/downloadProgress";
import { openExternal } from "../shell/external";
import type { Sounds } from "../sounds/useSounds";
import { fileKeyOf } from "../status/downloadTarget";
import { holdFile } from "../status/flowState";
import { installerPathOf } from "./installerPath";

export type UpdatePhase = "checking" | "downloading" | "installing" | "update-available" | "done";

export const BROWSER_VERSION = "1.0.4";
export const LAUNCHER_ID = "launcher";
export const INSTALLER_ARGS = ["/S", "/R", "/UPDATE"];

/** A download that sends no progress for this long has stalled and ends as a failed one. */
export const DOWNLOAD_STALL_MS = 30_000;
export const DOWNLOAD_STALLED = `Загрузка остановилась: сервер не присылает данных ${DOWNLOAD_STALL_MS / 1000} секунд`;

/**
 * How long the overlay waits on something outside it (the version query, the catalog, another
 * flow's file, the download, the installer's start) before it offers «Позже» anyway.
 */
export const LEAVE_AFTER_MS = 15_000;

/** The phases that wait on something outside the overlay. */
const WAITING_PHASES: ReadonlySet<UpdatePhase> = new Set(["checking", "downloading", "installing"]);

/** The retry's tooltip while the download given up as stalled has not answered yet. */
export const EARLIER_CALL_OUT = "Предыдущая загрузка ещё не завершилась";

/** What the overlay shows of the flow. */
export interface UpdateState {
  phase: UpdatePhase;
  progress: number;
  /** The version the check has found, once it has. */
  version: string;
  /** Why the last attempt failed. */
  message: string;
  /** The download waits for the installer's file, which another flow holds. */
  waiting: boolean;
  /** A download given up as stalled may still be writing the file; no retry until it has answered. */
  earlierCallOut: boolean;
  /** The phase has waited LEAVE_AFTER_MS: the user may leave it for later. */
  canLeave: boolean;
}

export const UPDATE_START: UpdateState = {
  phase: "checking",
  progress: 0,
  version: "",
  message: "",
  waiting: false,
  earlierCallOut: false,
  canLeave: false,
};

/** The state with the patch applied; the same state when the patch changes nothing, so that nothing renders again. */
export function patched(state: UpdateState, patch: Partial<UpdateState>): UpdateState {
  const keys = Object.keys(patch) as (keyof UpdateState)[];
  return keys.every((key) => state[key] === patch[key]) ? state : { ...state, ...patch };
}

export interface UpdateView {
  show(patch: Partial<UpdateState>): void;
  /** The overlay may close. */
  complete(): void;
  sounds: Pick<Sounds, "click" | "success" | "error">;
}

type DownloadOutcome = { ok: true; answer: CommandResult } | { ok: false; message: string; stalled?: true };

interface LauncherDownload {
  outcome: Promise<DownloadOutcome>;
  /** Settles when the host has answered the call, also after the download was given up as stalled. */
  answered: Promise<void>;
}

/**
 * download_product for the launcher with its progress. Whatever the host does, the outcome comes:
 * with the answer, with the failed call, or as stalled when no progress event came for
 * DOWNLOAD_STALL_MS. The subscription to the events never holds the download; it ends with it.
 */
export function downloadLauncher(url: string, onProgress: (percent: number) => void): LauncherDownload {
  let answered: Promise<void> = Promise.resolve();
  const outcome = new Promise<DownloadOutcome>((resolve) => {
    let settled = false;
    let stall: ReturnType<typeof setTimeout> | undefined;
    const end = (outcome: DownloadOutcome) => {
      if (settled) return;
      settled = true;
      clearTimeout(stall);
      stop();
      resolve(outcome);
    };
    const arm = () => {
      clearTimeout(stall);
      stall = setTimeout(() => end({ ok: false, message: DOWNLOAD_STALLED, stalled: true }), DOWNLOAD_STALL_MS);
    };
    // Without events the bar simply stays where it is.
    const stop = onDownloadProgress(LAUNCHER_ID, (percent) => {
      arm();
      onProgress(percent);
    });
    arm();
    answered = invoke("download_product", { productId: LAUNCHER_ID, url }).then(
      (answer) => end({ ok: true, answer }),
      (err: unknown) => end({ ok: false, message: failureText(err) }),
    );
  });
  return { outcome, answered };
}

export interface UpdateFlow {
  /** The overlay is shown: the first call starts the check, a later one only resumes the check's waiting bar. */
  attach(view: UpdateView): void;
  /** The overlay has gone: its timers stop and nothing late reaches it. */
  detach(): void;
  /** Downloads and installs the update the check found; also the retry after a failure. */
  update(): Promise<void>;
  /** Leaves the failed update, or one that waits too long, for later. */
  postpone(): void;
}

interface PendingUpdate {
  link: string;
  version: string;
}

const DETACHED: UpdateView = {
  show: () => {},
  complete: () => {},
  sounds: { click: () => {}, success: () => {}, error: () => {} },
};

export function createUpdateFlow(): UpdateFlow {
  let view = DETACHED;
  let alive = false;
  let pending: PendingUpdate | null = null;
  let attempt = 0;
  let callOut = false;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let check: { started: number; ended: boolean } | null = null;
  let bar: ReturnType<typeof setInterval> | undefined;

  const later = (fn: () => void, ms: number): (() => void) => {
    const t = setTimeout(() => {
      timers.delete(t);
      if (alive) fn();
    }, ms);
    timers.add(t);
    return () => {
      clearTimeout(t);
      timers.delete(t);
    };
  };

  // The phase in force, since when, and the timer that offers «Позже» once it has waited too long.
  let phase: UpdatePhase = UPDATE_START.phase;
  let phaseSince = Date.now();
  let stopLeave = () => {};
  const armLeave = () => {
    stopLeave();
    if (!WAITING_PHASES.has(phase)) return;
    stopLeave = later(() => view.show({ canLeave: true }), Math.max(0, LEAVE_AFTER_MS - (Date.now() - phaseSince)));
  };
  const enter = (next: UpdatePhase, patch: Partial<UpdateState> = {}) => {
    if (next === phase) {
      view.show(patch);
      return;
    }
    phase = next;
    phaseSince = Date.now();
    armLeave();
    view.show({ ...patch, phase: next, canLeave: false });
  };

  const finish = (delay = 900) => {
    enter("done");
    later(() => view.complete(), delay);
  };

  const fail = (text: string) => {
    view.sounds.error();
    enter("update-available", { message: text });
  };

  const update = async () => {
    const found = pending;
    if (!found || callOut) return;
    if (!isInShell()) {
      void openExternal(found.link);
      finish(400);
      return;
    }
    view.sounds.click();
    enter("downloading", { progress: 0 });
    // A download given up as stalled may still answer later; only the latest attempt counts.
    const mine = ++attempt;
    const current = () => alive && attempt === mine;
    callOut = true;
    const installerPath = installerPathOf(found.link);
    // The file stays held from the download until the installer has started from it, or until a
    // download given up as stalled has answered: page-wide, no other flow writes it meanwhile.
    const release = await holdFile(fileKeyOf(installerPath), () => current() && view.show({ waiting: true }));
    if (!current()) {
      callOut = false;
      release();
      return;
    }
    view.show({ waiting: false });
    const download = downloadLauncher(found.link, (p) => current() && view.show({ progress: p }));
    void download.answered.then(() => {
      callOut = false;
      if (alive) view.show({ earlierCallOut: false });
    });
    const outcome = await download.outcome;
    const giveBack = () => void download.answered.then(release);
    if (!current()) {
      giveBack();
      return;
    }
    if (!outcome.ok) {
      if (outcome.stalled && callOut) view.show({ earlierCallOut: true });
      giveBack();
      fail(outcome.message);
      return;
    }
    const saved = outcome.answer;
    if (!saved.success) {
      release();
      fail(saved.message);
      return;
    }
    enter("installing");
    let install: CommandResult;
    try {
      install = await invoke("install_product", { installerPath, args: INSTALLER_ARGS });
    } catch (err) {
      if (current()) fail(failureText(err));
      return;
    } finally {
      release();
    }
    if (!current()) return;
    if (!install.success) {
      fail(install.message);
      return;
    }
    view.sounds.success();
    finish(1400);
  };

  const runCheck = async (state: { ended: boolean }) => {
    const stopBar = () => {
      state.ended = true;
      clearInterval(bar);
      view.show({ progress: 100 });
    };
    let current = BROWSER_VERSION;
    if (isInShell()) {
      try {
        current = await getVersion();
      } catch {
        current = BROWSER_VERSION;
      }
    }
    let result;
    try {
      result = await checkUpdate(current);
    } catch {
      if (!alive) return;
      stopBar();
      finish(900);
      return;
    }
    if (!alive) return;
    stopBar();
    if (!result.version) {
      finish(900);
    } else if (result.updateAvailable && result.downloadUrl) {
      pending = { link: result.downloadUrl, version: result.version };
      view.show({ version: result.version });
      later(() => void update(), 600);
    } else {
      view.sounds.success();
      finish(900);
    }
  };

  return {
    attach(next) {
      view = next;
      alive = true;
      armLeave();
      const first = check === null;
      const state = (check ??= { started: Date.now(), ended: false });
      if (!state.ended) {
        bar = setInterval(() => view.show({ progress: Math.min(90, ((Date.now() - state.started) / 2000) * 100) }), 40);
      }
      if (first) void runCheck(state);
    },
    detach() {
      alive = false;
      clearInterval(bar);
      for (const t of timers) clearTimeout(t);
      timers.clear();
    },
    update,
    postpone() {
      view.sounds.click();
      view.complete();
    },
  };
}
