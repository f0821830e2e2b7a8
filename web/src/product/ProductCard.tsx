import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { CatalogEntry } from "../catalog/types";
import { EntryIcon } from "../shared/EntryIcon";
import { ENTRY_ACTION, ENTRY_ACTION_OFF, ENTRY_CARD, entryIconTile } from "../shared/entryCard";
import { accentTint, accentVar } from "../shared/accent";
import { useSounds } from "../sounds/useSounds";
import { installDirOf, installerDefaultDirOf } from "../status/install";
import { beginFlow, flowRuns, showCard, useProductFlow } from "../status/flowState";
import { getStatus } from "../status/store";
import { flowView, runCheck, runInstall, runLaunch, runUninstall, uninstallQuestion, type CardView } from "./flows";
import { WAITING_FOR_FILE } from "../status/downloadTarget";
import { badgeLabel, buttonLabel, PRODUCT_ICONS } from "./helpers";

export interface ProductCardProps {
  product: CatalogEntry;
}

const ONE_LINE: CSSProperties = { whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" };

/** Highlight of the remove button under the pointer. */
const TRASH_HOVER = "var(--accent-2)";

function TrashIcon() {
  return (
    <svg width={15} height={15} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} strokeLinecap="round" strokeLinejoin="round">
      <polyline points="3 6 5 6 21 6" />
      <path d="M19 6l-1 14a2 2 0 0 1-2 2H8a2 2 0 0 1-2-2L5 6" />
      <path d="M10 11v6M14 11v6" />
      <path d="M9 6V4a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1v2" />
    </svg>
  );
}

export function ProductCard({ product }: ProductCardProps) {
  const sounds = useSounds();
  const folder = installDirOf(product);
  const defaultFolder = installerDefaultDirOf(product);
  const installDir = folder.ok ? folder.path : null;
  const defaultDir = defaultFolder?.ok ? defaultFolder.path : null;
  // A catalog folder that is not used ends the flows that need it before anything is called.
  const installRefusal = !folder.ok ? folder.message : defaultFolder && !defaultFolder.ok ? defaultFolder.message : null;
  const ac = product.accentColor;
  const A = accentVar(ac);

  const flow = useProductFlow(product.id);
  const status = flow.status ?? getStatus(product.id) ?? product.status;
  const { busy, progress, error, waiting = false } = flow;
  const [actionHover, setActionHover] = useState(false);
  const [trashHover, setTrashHover] = useState(false);

  // The card shows the product's flow, whichever card started it.
  const view: CardView = useMemo(() => flowView(product.id), [product.id]);

  // Declared before the check, so that the check's first writes reach a shown card.
  useEffect(() => showCard(product.id, sounds), [product.id, sounds]);

  const checkId = useRef(0);
  useEffect(() => {
    const id = ++checkId.current;
    let gone = false;
    const current = () => !gone && checkId.current === id;
    // A card shown while its product's flow runs renders that flow and leaves it alone.
    if (!flowRuns(product.id)) void runCheck(product, installDir, view, current);
    return () => {
      gone = true;
      // eslint-disable-next-line react-hooks/exhaustive-deps -- a call counter, not a node: the latest count is meant
      checkId.current++;
    };
    // The check follows exactly the fields that decide it, not the catalog entry's identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [installDir, product.id, product.status, product.version, product.executable, view]);

  /** Starts a flow unless the product's flow runs; the pending check then stops without writing. */
  const begin = (patch: { status?: string } = {}): boolean => {
    if (!beginFlow(product.id, patch)) return false;
    checkId.current++;
    return true;
  };

  const inDev = status === "in-dev";
  const installed = status === "installed" || status === "update-available";
  // The pointer is followed throughout; the highlight shows only while the card is idle.
  const trashLit = trashHover && !busy;

  const refuse = (message: string, backToCatalog: boolean) => {
    view.setError(message);
    if (backToCatalog) view.setStatus(product.status);
    sounds.error();
  };

  const onAction = () => {
    if (flowRuns(product.id)) return;
    sounds.click();
    view.setError(null);
    const installing = status === "available" || status === "update-available";
    if (installing && installRefusal !== null) {
      refuse(installRefusal, true);
      return;
    }
    if (status === "installed" && !folder.ok) {
      refuse(folder.message, false);
      return;
    }
    if (installDir === null) {
      sounds.error();
      return;
    }
    if (status === "available") {
      if (!product.downloadUrl) {
        view.setError("У продукта нет ссылки на установщик");
        sounds.error();
        return;
      }
      if (begin({ status: "updating" })) void runInstall(product, { installDir, defaultDir }, product.downloadUrl, "download", view);
    } else if (status === "update-available") {
      const link = product.updateDownloadUrl || product.downloadUrl;
      if (!link) {
        view.setError("У продукта нет ссылки на обновление");
        sounds.error();
        return;
      }
      if (begin({ status: "updating" })) void runInstall(product, { installDir, defaultDir }, link, "update", view);
    } else if (status === "installed") {
      if (begin()) void runLaunch(product, installDir, status, view);
    } else {
      sounds.error();
    }
  };

  const onUninstall = () => {
    if (flowRuns(product.id)) return;
    sounds.click();
    view.setError(null);
    if (!folder.ok) {
      refuse(folder.message, false);
      return;
    }
    if (!window.confirm(uninstallQuestion(product.name))) return;
    if (begin()) void runUninstall(product, folder.path, view);
  };

  const actionDisabled = busy || inDev;
  const actionStyle: CSSProperties = inDev
    ? { ...ENTRY_ACTION_OFF, cursor: "not-allowed" }
    : {
        color: A,
        border: `1px solid ${A}`,
        background: accentTint(ac, actionHover && !busy ? 0.28 : 0.15),
        boxShadow: actionHover && !busy ? `0 0 16px ${accentTint(ac, 0.3)}` : "none",
        opacity: busy ? 0.6 : 1,
        cursor: busy ? "not-allowed" : "pointer",
      };

  return (
    <div
      data-testid="product-card"
      data-status={status}
      data-busy={busy ? "true" : "false"}
      style={ENTRY_CARD}
    >
      <div style={entryIconTile(ac)}>
        {PRODUCT_ICONS.has(product.icon) && <EntryIcon name={product.icon} size={22} />}
      </div>

      <div className="row-fill">
        <div style={{ display: "flex", alignItems: "center", gap: 10, minWidth: 0 }}>
          <span className="font-display" style={{ fontSize: 15, fontWeight: 700, color: "var(--text)", ...ONE_LINE }}>
            {product.name}
          </span>
          <span
            data-testid="product-badge"
            style={{
              flexShrink: 0,
              fontSize: 8,
              fontWeight: 700,
              textTransform: "uppercase",
              letterSpacing: "0.1em",
              padding: "2px 6px",
              borderRadius: 4,
              color: A,
              background: accentTint(ac, 0.12),
              border: `1px solid ${accentTint(ac, 0.3)}`,
            }}
          >
            {badgeLabel(status)}
          </span>
        </div>
        <div style={{ fontSize: 11, color: "var(--text-dim)", marginTop: 3, ...ONE_LINE }}>{product.description}</div>
        {/* A long failure is cut by the line's ellipsis: the whole text shows on hover. */}
        <div data-testid="product-info" title={error ?? undefined} style={{ fontSize: 9, fontFamily: "var(--font-mono)", color: "var(--text-mute)", marginTop: 4, ...ONE_LINE }}>
          {status !== "available" && status !== "in-dev" && `v${product.version} · `}
          {product.size || "—"}
          {status === "update-available" && (
            <>
              {" · "}
              <span style={{ color: A }}>Доступно обновление: v{product.version}</span>
            </>
          )}
          {error !== null && (
            <span data-testid="product-error" style={{ color: "#ff5252", marginLeft: 6 }}>
              · {error}
            </span>
          )}
        </div>
      </div>

      {busy && (
        <div data-testid="product-progress" className="progress-track" style={{ width: 120, flexShrink: 0 }}>
          <div
            data-testid="product-progress-fill"
            data-progress={progress}
            style={{ width: `${progress}%`, height: "100%", background: A, transition: "width 0.15s linear" }}
          />
        </div>
      )}

      <button
        type="button"
        data-testid="product-action"
        className="font-display"
        disabled={actionDisabled}
        title={inDev ? "Продукт в разработке" : busy && waiting ? WAITING_FOR_FILE : undefined}
        onClick={onAction}
        onMouseEnter={() => !busy && !inDev && setActionHover(true)}
        onMouseLeave={() => setActionHover(false)}
        style={{ ...ENTRY_ACTION, ...actionStyle }}
      >
        {busy ? buttonLabel(status, true, waiting) : buttonLabel(status, false)}
      </button>

      {installed && (
        <button
          type="button"
          data-testid="product-uninstall"
          title="Удалить продукт"
          disabled={busy}
          onClick={onUninstall}
          onMouseEnter={() => setTrashHover(true)}
          onMouseLeave={() => setTrashHover(false)}
          style={{
            flexShrink: 0,
            width: 38,
            height: 38,
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
            borderRadius: 8,
            background: "transparent",
            color: trashLit ? TRASH_HOVER : "var(--text-mute)",
            border: `1px solid ${trashLit ? TRASH_HOVER : "var(--border)"}`,
            cursor: busy ? "not-allowed" : "pointer",
            opacity: busy ? 0.6 : 1,
            // Only the hover eases; busy dims at once, as the action button does.
            transition: "color 0.2s, border-color 0.2s",
          }}
        >
          <TrashIcon />
        </button>
      )}
    </div>
  );
}
