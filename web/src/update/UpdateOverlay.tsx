import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { checkUpdate } from "../catalog/loader";
import { getVersion, invoke, isInShell } from "../shell/bridge";
import { onDownloadProgress } from "../shell/downloadProgress";
import { asCommandResult, type CommandResult } from "../shell/commandResult";
import { openExternal } from "../shell/external";
import { useModalLayer } from "../shared/useModalLayer";
import { useSounds } from "../sounds/useSounds";
import { fileKeyOf, WAITING_FOR_FILE } from "../status/downloadTarget";
import { holdFile } from "../status/flowState";
import { installerPathOf } from "./installerPath";

export interface UpdateOverlayProps {
  onComplete: () => void;
  /** Called when the fade-in has ended: from then on nothing beneath the overlay is seen. */
  onOpaque?: () => void;
}

export type UpdatePhase = "checking" | "downloading" | "installing" | "update-available" | "done";

export const BROWSER_VERSION = "1.0.4";
export const LAUNCHER_ID = "launcher";
export const INSTALLER_ARGS = ["/S", "/R", "/UPDATE"];

/** A download that sends no progress for this long has stalled and ends as a failed one. */
export const DOWNLOAD_STALL_MS = 30_000;
export const DOWNLOAD_STALLED = `Загрузка остановилась: сервер не присылает данных ${DOWNLOAD_STALL_MS / 1000} секунд`;

/** The retry's tooltip while the download given up as stalled has not answered yet. */
export const EARLIER_CALL_OUT = "Предыдущая загрузка ещё не завершилась";

type DownloadOutcome = { ok: true; answer: unknown } | { ok: false; message: string; stalled?: true };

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

interface PendingUpdate {
  link: string;
  version: string;
}

const TITLES: Record<UpdatePhase, string> = {
  checking: "ПРОВЕРКА ОБНОВЛЕНИЙ",
  downloading: "ОБНОВЛЕНИЕ ЛАУНЧЕРА",
  installing: "УСТАНОВКА ОБНОВЛЕНИЯ",
  "update-available": "НЕ УДАЛОСЬ ОБНОВИТЬСЯ АВТОМАТИЧЕСКИ",
  done: "ГОТОВО",
};

/** The two buttons offered after a failed update. */
const CHOICE: CSSProperties = {
  flex: 1,
  padding: "10px 0",
  borderRadius: 8,
  cursor: "pointer",
  fontFamily: "var(--font-display)",
  fontSize: 11,
  fontWeight: 700,
  letterSpacing: "0.08em",
};

function failureText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function UpdateOverlay({ onComplete, onOpaque }: UpdateOverlayProps) {
  const sounds = useSounds();
  const [phase, setPhase] = useState<UpdatePhase>("checking");
  const [progress, setProgress] = useState(0);
  const [version, setVersion] = useState("");
  const [message, setMessage] = useState("");
  const [waiting, setWaiting] = useState(false);
  // A download given up as stalled may still be writing the file; no retry until it has answered.
  const [earlierCallOut, setEarlierCallOut] = useState(false);
  const callOut = useRef(false);

  const alive = useRef(true);
  const pending = useRef<PendingUpdate | null>(null);
  const attempt = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const completeRef = useRef(onComplete);
  completeRef.current = onComplete;

  const later = useCallback((fn: () => void, ms: number) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      if (alive.current) fn();
    }, ms);
    timers.current.add(t);
  }, []);

  const finish = useCallback(
    (delay = 900) => {
      setPhase("done");
      later(() => completeRef.current(), delay);
    },
    [later],
  );

  const fail = useCallback(
    (text: string) => {
      sounds.error();
      setMessage(text);
      setPhase("update-available");
    },
    [sounds],
  );

  const startUpdate = useCallback(async () => {
    const update = pending.current;
    if (!update || callOut.current) return;
    if (!isInShell()) {
      void openExternal(update.link);
      finish(400);
      return;
    }
    sounds.click();
    setPhase("downloading");
    setProgress(0);
    // A download given up as stalled may still answer later; only the latest attempt counts.
    const mine = ++attempt.current;
    const current = () => alive.current && attempt.current === mine;
    callOut.current = true;
    const installerPath = installerPathOf(update.link);
    // The file stays held from the download until the installer has started from it, or until a
    // download given up as stalled has answered: page-wide, no other flow writes it meanwhile.
    const release = await holdFile(fileKeyOf(installerPath), () => current() && setWaiting(true));
    if (!current()) {
      callOut.current = false;
      release();
      return;
    }
    setWaiting(false);
    const download = downloadLauncher(update.link, (p) => current() && setProgress(p));
    void download.answered.then(() => {
      callOut.current = false;
      if (alive.current) setEarlierCallOut(false);
    });
    const outcome = await download.outcome;
    const giveBack = () => void download.answered.then(release);
    if (!current()) {
      giveBack();
      return;
    }
    if (!outcome.ok) {
      if (outcome.stalled && callOut.current) setEarlierCallOut(true);
      giveBack();
      fail(outcome.message);
      return;
    }
    const saved: CommandResult = asCommandResult(outcome.answer);
    if (!saved.success) {
      release();
      fail(saved.message);
      return;
    }
    setPhase("installing");
    let install: CommandResult;
    try {
      install = asCommandResult(await invoke("install_product", { installerPath, args: INSTALLER_ARGS }));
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
    sounds.success();
    finish(1400);
  }, [fail, finish, sounds]);

  // One check per overlay: where effects run twice (development builds), the second run
  // only restarts the waiting bar of the check already under way.
  const check = useRef<{ started: number; ended: boolean } | null>(null);
  const bar = useRef<ReturnType<typeof setInterval> | undefined>(undefined);

  useEffect(() => {
    alive.current = true;
    const first = check.current === null;
    const state = (check.current ??= { started: Date.now(), ended: false });
    if (!state.ended) {
      bar.current = setInterval(() => setProgress(Math.min(90, ((Date.now() - state.started) / 2000) * 100)), 40);
    }
    const stopBar = () => {
      state.ended = true;
      clearInterval(bar.current);
      setProgress(100);
    };

    if (first) void (async () => {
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
        if (!alive.current) return;
        stopBar();
        finish(900);
        return;
      }
      if (!alive.current) return;
      stopBar();
      if (!result.version) {
        finish(900);
      } else if (result.updateAvailable && result.downloadUrl) {
        pending.current = { link: result.downloadUrl, version: result.version };
        setVersion(result.version);
        later(() => void startUpdate(), 600);
      } else {
        sounds.success();
        finish(900);
      }
    })();

    const pendingTimers = timers.current;
    return () => {
      alive.current = false;
      clearInterval(bar.current);
      for (const t of pendingTimers) clearTimeout(t);
      pendingTimers.clear();
    };
  }, [finish, later, sounds, startUpdate]);

  // The layer catches all input, the keyboard's too.
  const layer = useRef<HTMLDivElement | null>(null);
  useModalLayer(layer);

  const failed = phase === "update-available";

  let text: ReactNode;
  switch (phase) {
    case "checking":
      text = "Сверяем версию лаунчера с сервером...";
      break;
    case "downloading":
      text = `Обновление до версии ${version}. ${waiting ? `${WAITING_FOR_FILE}...` : `Скачиваем... ${Math.round(progress)}%`}`;
      break;
    case "installing":
      text = "Устанавливаем. Лаунчер перезапустится автоматически — не закрывайте окно.";
      break;
    case "update-available":
      text = (
        <>
          {`Обновление до версии ${version} не установилось.`}
          {message && (
            <>
              <br />
              <span data-testid="update-message" style={{ color: "var(--accent-2)" }}>
                {message}
              </span>
            </>
          )}
          <br />
          Нажмите «Обновить», чтобы повторить, или «Позже».
        </>
      );
      break;
    default:
      text = "Запускаем лаунчер...";
  }

  return (
    <div
      ref={layer}
      tabIndex={-1}
      data-testid="update-overlay"
      data-phase={phase}
      style={{
        outline: "none",
        position: "fixed",
        inset: 0,
        zIndex: 300,
        background: "var(--bg-void)",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        animation: "fadeIn 0.3s ease",
      }}
      onAnimationEnd={(e) => {
        if (e.target === e.currentTarget) onOpaque?.();
      }}
    >
      <div
        style={{
          width: 380,
          padding: 32,
          background: "var(--bg-panel)",
          border: "1px solid var(--border-bright)",
          borderRadius: 14,
          textAlign: "center",
        }}
      >
        <img src="/logo.png" alt="КОРВЕЛИН" width={72} height={72} style={{ objectFit: "contain", marginBottom: 16 }} />
        <div
          data-testid="update-title"
          className="font-display"
          style={{
            fontFamily: "var(--font-display)",
            fontSize: 14,
            fontWeight: 700,
            textTransform: "uppercase",
            letterSpacing: "0.12em",
            color: "var(--text)",
            marginBottom: 10,
          }}
        >
          {TITLES[phase]}
        </div>
        <div
          data-testid="update-text"
          style={{ fontSize: 11, color: "var(--text-dim)", fontFamily: "var(--font-mono)", lineHeight: 1.6, marginBottom: 18 }}
        >
          {text}
        </div>
        <div style={{ height: 4, background: "var(--bg-elevated)", borderRadius: 2, overflow: "hidden" }}>
          <div
            data-testid="update-bar"
            data-progress={Math.round(progress)}
            style={{
              width: `${progress}%`,
              height: "100%",
              background: failed ? "var(--accent-2)" : "var(--accent)",
              boxShadow: "0 0 8px var(--accent)",
              transition: "width 0.08s linear",
            }}
          />
        </div>
        {failed && (
          <div style={{ display: "flex", gap: 10, marginTop: 20 }}>
            <button
              type="button"
              onClick={() => {
                sounds.click();
                completeRef.current();
              }}
              style={{ ...CHOICE, background: "transparent", border: "1px solid var(--border-bright)", color: "var(--text-dim)" }}
            >
              Позже
            </button>
            <button
              type="button"
              disabled={earlierCallOut}
              title={earlierCallOut ? EARLIER_CALL_OUT : undefined}
              onClick={() => void startUpdate()}
              style={{
                ...CHOICE,
                background: "var(--accent)",
                border: "1px solid var(--accent)",
                color: "#fff",
                ...(earlierCallOut ? { opacity: 0.5, cursor: "not-allowed" } : {}),
              }}
            >
              Обновить
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
