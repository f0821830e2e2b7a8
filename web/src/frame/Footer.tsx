// The status line at the bottom of the window.

import { Fragment, type ReactNode } from "react";
import type { Theme } from "../theme/themes";
import { latencyColor, type FooterClock } from "./useFooterClock";

function Group({ gap, children, testId }: { gap: number; children: ReactNode[]; testId: string }) {
  return (
    <div data-testid={testId} style={{ display: "flex", alignItems: "center", gap }}>
      {children.map((item, i) => (
        <Fragment key={i}>
          {i > 0 && <span style={{ color: "var(--text-mute)" }}>|</span>}
          {item}
        </Fragment>
      ))}
    </div>
  );
}

function Item({ label, value, color, testId }: { label: string; value: ReactNode; color: string; testId: string }) {
  return (
    <span>
      {label}{" "}
      <span data-testid={testId} style={{ color }}>
        {value}
      </span>
    </span>
  );
}

export function Footer({ clock, appVersion, theme }: { clock: FooterClock; appVersion: string; theme: Theme }) {
  const { ping, cacheSize } = clock;
  return (
    <footer
      data-testid="footer"
      className="frame-bar"
      style={{
        height: 28,
        width: "100%",
        borderTop: "1px solid var(--bg-elevated)",
        fontSize: 10,
        color: "var(--text-mute)",
        whiteSpace: "nowrap",
      }}
    >
      <Group gap={14} testId="footer-network">
        {[
          <Item key="net" label="СЕТЬ:" testId="footer-net"
            value={ping === undefined ? "НЕТ СВЯЗИ" : "СТАБИЛЬНА"}
            color={ping === undefined ? "var(--accent-hot)" : "var(--accent-3)"} />,
          <Item key="ping" label="ЗАДЕРЖКА:" testId="footer-ping"
            value={`${ping === undefined ? "—" : ping}мс`} color={latencyColor(ping, theme)} />,
          <Item key="cache" label="КЭШ:" testId="footer-cache"
            value={cacheSize === undefined ? "—" : `${cacheSize}МБ`} color="var(--accent)" />,
        ]}
      </Group>
      <Group gap={10} testId="footer-clock">
        {[
          <span key="t" data-testid="footer-time" style={{ color: "var(--accent)", fontWeight: 700, fontSize: 11, fontVariantNumeric: "tabular-nums" }}>
            {clock.time}
          </span>,
          <span key="d" data-testid="footer-date" style={{ color: "var(--text-dim)", fontVariantNumeric: "tabular-nums" }}>
            {clock.date}
          </span>,
        ]}
      </Group>
      <Group gap={14} testId="footer-run">
        {[
          <Item key="up" label="ВРЕМЯ РАБОТЫ:" testId="footer-uptime" value={clock.uptime} color="var(--accent)" />,
          <Item key="ver" label="ВЕРСИЯ:" testId="footer-version" value={appVersion} color="var(--accent)" />,
        ]}
      </Group>
    </footer>
  );
}
