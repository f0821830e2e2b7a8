import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { CloseWindowButton } from "../frame/CloseWindowButton";
import { useModalLayer } from "../shared/useModalLayer";
import { useSounds } from "../sounds/useSounds";
import { WAITING_FOR_FILE } from "../status/downloadTarget";
import { createUpdateFlow, EARLIER_CALL_OUT, patched, UPDATE_START, type UpdatePhase } from "./flow";

export interface UpdateOverlayProps {
  onComplete: () => void;
  /** Called when the fade-in has ended: from then on nothing beneath the overlay is seen. */
  onOpaque?: () => void;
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

export function UpdateOverlay({ onComplete, onOpaque }: UpdateOverlayProps) {
  const sounds = useSounds();
  const [flow] = useState(createUpdateFlow);
  const [{ phase, progress, version, message, waiting, earlierCallOut, canLeave }, setShown] = useState(UPDATE_START);
  const completeRef = useRef(onComplete);
  completeRef.current = onComplete;

  useEffect(() => {
    flow.attach({
      show: (patch) => setShown((shown) => patched(shown, patch)),
      complete: () => completeRef.current(),
      sounds,
    });
    return () => flow.detach();
  }, [flow, sounds]);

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
      className="modal-layer"
      style={{
        outline: "none",
        zIndex: 300,
        background: "var(--bg-void)",
        animation: "fadeIn 0.3s ease",
      }}
      onAnimationEnd={(e) => {
        if (e.target === e.currentTarget) onOpaque?.();
      }}
    >
      <div className="raised-panel" style={{ width: 380, padding: 32, borderRadius: 14, textAlign: "center" }}>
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
        <div className="progress-track">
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
        {(failed || canLeave) && (
          <div style={{ display: "flex", gap: 10, marginTop: 20 }}>
            <button
              type="button"
              onClick={() => flow.postpone()}
              style={{ ...CHOICE, background: "transparent", border: "1px solid var(--border-bright)", color: "var(--text-dim)" }}
            >
              Позже
            </button>
            {failed && (
              <button
                type="button"
                disabled={earlierCallOut}
                title={earlierCallOut ? EARLIER_CALL_OUT : undefined}
                onClick={() => void flow.update()}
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
            )}
          </div>
        )}
      </div>
      {/* The overlay covers the title bar: the window can still be closed from here. */}
      <CloseWindowButton testId="update-close-window" style={{ position: "absolute", top: 14, right: 16 }} />
    </div>
  );
}
