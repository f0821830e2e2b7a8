import { useCallback, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { CatalogEntry } from "../catalog/types";
import { useWindowControls } from "../shell/windowControls";
import { isInShell } from "../shell/bridge";
import { pressable } from "../shared/keyboard";
import { MenuButton, MenuPanel, useCloseOnPressOutside } from "../shared/TitleBarMenu";
import { setVolume, useSounds } from "../sounds/useSounds";
import { selectBox } from "../styles/selectBox";
import {
  DEFAULT_INSTALL_DIR,
  DEFAULT_LANG,
  DEFAULT_TEMP_DIR,
  INSTALL_KEY,
  LANG_KEY,
  readStorage,
  TEMP_KEY,
  VOLUME_KEY,
  writeStorage,
} from "../storage";

export interface SettingsMenuProps {
  solutions: CatalogEntry[];
  hiddenSolutions: string[];
  onToggleSolution: (id: string) => void;
  onCheckUpdates: () => void;
}

export const INPUT_STYLE: CSSProperties = {
  width: "100%",
  background: "var(--bg-void)",
  border: "1px solid var(--border)",
  color: "var(--text)",
  fontFamily: "var(--font-mono)",
  fontSize: 11,
  borderRadius: 6,
  outline: "none",
  padding: "6px 8px",
};

export const SELECT_STYLE: CSSProperties = selectBox(INPUT_STYLE);

/** The stored volume as the slider shows it; a missing or non-numeric text gives 100. */
export function storedVolume(): number {
  const text = readStorage(VOLUME_KEY);
  if (text === null) return 100;
  const n = Number(text);
  return Number.isFinite(n) ? n : 100;
}

export function SettingsRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div style={{ padding: "6px 10px", marginBottom: 2 }}>
      <div style={{ fontSize: 10, color: "var(--text-mute)", letterSpacing: "0.08em", marginBottom: 4 }}>{label}</div>
      {children}
    </div>
  );
}

function Heading({ children }: { children: ReactNode }) {
  return (
    <div className="menu-heading" style={{ padding: "8px 10px 6px" }}>
      {children}
    </div>
  );
}

function Divider() {
  return <div className="menu-divider" />;
}

function Switch({ on }: { on: boolean }) {
  return (
    <span
      aria-hidden="true"
      style={{
        position: "relative",
        flexShrink: 0,
        width: 34,
        height: 18,
        borderRadius: 9,
        background: on ? "rgba(var(--accent-rgb), 0.2)" : "var(--bg-elevated)",
        border: `1px solid ${on ? "var(--accent)" : "var(--border)"}`,
        transition: "all 0.2s",
      }}
    >
      <span
        style={{
          position: "absolute",
          top: 2,
          left: on ? 16 : 2,
          width: 12,
          height: 12,
          borderRadius: "50%",
          background: on ? "var(--accent)" : "var(--text-mute)",
          boxShadow: on ? "0 0 6px rgba(var(--accent-rgb), 0.6)" : "none",
          transition: "left 0.2s",
        }}
      />
    </span>
  );
}

function ActionRow({ icon, label, color, hoverBg, onClick, testId }: {
  icon: ReactNode;
  label: string;
  color: string;
  hoverBg: string;
  onClick: () => void;
  testId: string;
}) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      className="menu-row"
      style={{
        padding: "9px 10px",
        background: hover ? hoverBg : "transparent",
        color,
        fontFamily: "var(--font-display)",
        fontWeight: 700,
        letterSpacing: "0.1em",
      }}
    >
      {icon}
      {label}
    </button>
  );
}

const ICON = { width: 15, height: 15, viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", strokeWidth: 2, strokeLinecap: "round" as const, strokeLinejoin: "round" as const };

export function SettingsMenu({ solutions, hiddenSolutions, onToggleSolution, onCheckUpdates }: SettingsMenuProps) {
  const sounds = useSounds();
  const { close } = useWindowControls();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [lang, setLang] = useState(() => readStorage(LANG_KEY) ?? DEFAULT_LANG);
  const [installDir, setInstallDir] = useState(() => readStorage(INSTALL_KEY) ?? DEFAULT_INSTALL_DIR);
  const [tempDir, setTempDir] = useState(() => readStorage(TEMP_KEY) ?? DEFAULT_TEMP_DIR);
  const [volume, setVolumeState] = useState(storedVolume);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const closePanel = useCallback(() => setSettingsOpen(false), []);
  useCloseOnPressOutside(rootRef, closePanel);

  const exit = () => {
    sounds.click();
    if (isInShell()) void close();
    else window.close();
  };

  return (
    <div ref={rootRef} data-testid="settings-menu" style={{ position: "relative" }}>
      <MenuButton
        testId="settings-button"
        title="Меню лаунчера"
        onClick={() => {
          sounds.click();
          setSettingsOpen((v) => !v);
        }}
      >
        <svg {...ICON} width={18} height={18}>
          <line x1="4" y1="6" x2="20" y2="6" />
          <line x1="4" y1="12" x2="20" y2="12" />
          <line x1="4" y1="18" x2="20" y2="18" />
        </svg>
      </MenuButton>

      {settingsOpen && (
        <MenuPanel testId="settings-panel" width={320} zIndex={120} scroll>
          <Heading>НАСТРОЙКИ ЛАУНЧЕРА</Heading>
          <SettingsRow label="Язык">
            <select
              data-testid="settings-lang"
              value={lang}
              onChange={(e) => {
                setLang(e.target.value);
                writeStorage(LANG_KEY, e.target.value);
                sounds.success();
              }}
              style={SELECT_STYLE}
            >
              <option value="ru">Русский</option>
              <option value="en">English</option>
            </select>
          </SettingsRow>
          <SettingsRow label="Папка установки">
            <input
              data-testid="settings-install"
              type="text"
              value={installDir}
              onChange={(e) => {
                setInstallDir(e.target.value);
                writeStorage(INSTALL_KEY, e.target.value);
                sounds.success();
              }}
              style={INPUT_STYLE}
            />
          </SettingsRow>
          <SettingsRow label="Папка временных файлов">
            <input
              data-testid="settings-temp"
              type="text"
              value={tempDir}
              onChange={(e) => {
                setTempDir(e.target.value);
                writeStorage(TEMP_KEY, e.target.value);
                sounds.success();
              }}
              style={INPUT_STYLE}
            />
          </SettingsRow>
          <SettingsRow label={"Громкость: " + volume + "%"}>
            <input
              data-testid="settings-volume"
              type="range"
              min={0}
              max={100}
              step={1}
              value={volume}
              onChange={(e) => {
                const v = Number(e.target.value);
                setVolumeState(v);
                setVolume(v);
                writeStorage(VOLUME_KEY, String(v));
                sounds.success();
              }}
              style={{ width: "100%", accentColor: "var(--accent)", cursor: "pointer" }}
            />
          </SettingsRow>

          <Heading>ДРУГИЕ РЕШЕНИЯ (САЙДБАР)</Heading>
          {solutions.map((s) => {
            const shown = !hiddenSolutions.includes(s.id);
            const toggle = () => {
              sounds.click();
              onToggleSolution(s.id);
            };
            return (
              <div
                key={s.id}
                data-testid="settings-solution"
                data-solution={s.id}
                data-shown={shown ? "true" : "false"}
                role="switch"
                aria-checked={shown}
                onClick={toggle}
                {...pressable(toggle)}
                style={{
                  display: "flex",
                  alignItems: "center",
                  justifyContent: "space-between",
                  gap: 10,
                  padding: "6px 10px",
                  cursor: "pointer",
                  borderRadius: 8,
                }}
              >
                <div style={{ minWidth: 0 }}>
                  <div style={{ fontSize: 11, fontFamily: "var(--font-mono)", color: shown ? "var(--text)" : "var(--text-mute)" }}>{s.name}</div>
                  <div style={{ fontSize: 9, color: "var(--text-mute)", marginTop: 2 }}>{shown ? "Показывается в сайдбаре" : "Скрыт"}</div>
                </div>
                <Switch on={shown} />
              </div>
            );
          })}

          <Divider />
          <ActionRow
            testId="settings-check-updates"
            label="ПРОВЕРИТЬ ОБНОВЛЕНИЯ"
            color="var(--text-dim)"
            hoverBg="rgba(var(--accent-rgb), 0.08)"
            onClick={() => {
              sounds.click();
              setSettingsOpen(false);
              onCheckUpdates();
            }}
            icon={
              <svg {...ICON}>
                <polyline points="23 4 23 10 17 10" />
                <path d="M20.49 15a9 9 0 1 1-2.12-9.36L23 10" />
              </svg>
            }
          />
          <Divider />
          <ActionRow
            testId="settings-exit"
            label="ВЫЙТИ ИЗ ЛАУНЧЕРА"
            color="var(--accent-2)"
            hoverBg="rgba(var(--accent-2-rgb), 0.1)"
            onClick={exit}
            icon={
              <svg {...ICON}>
                <path d="M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4" />
                <polyline points="16 17 21 12 16 7" />
                <line x1="21" y1="12" x2="9" y2="12" />
              </svg>
            }
          />
        </MenuPanel>
      )}
    </div>
  );
}
