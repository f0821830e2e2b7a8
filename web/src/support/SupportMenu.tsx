import { useCallback, useRef, useState, type ReactNode } from "react";
import type { CatalogEntry } from "../catalog/types";
import { MenuButton, MenuPanel, useCloseOnPressOutside } from "../shared/TitleBarMenu";
import { getVersion, invoke, isInShell } from "../shell/bridge";
import { openExternal } from "../shell/external";
import { useSounds } from "../sounds/useSounds";
import { VENDOR_FORM_URL, VENDOR_FORUM_URL } from "../vendor";
import { canSend, eligibleProducts, EMPTY_FORM, feedbackArgs, type FeedbackForm } from "./feedback";
import { FeedbackDialog } from "./FeedbackDialog";
import { BubbleIcon, DocumentIcon, OutwardArrowIcon, QuestionIcon } from "./icons";

export const FORUM_URL = VENDOR_FORUM_URL;
export const FORM_URL = VENDOR_FORM_URL;

export const SENT_NOTICE_MS = 2500;
export const ERROR_NOTICE_MS = 3000;

export interface SupportMenuProps {
  products: CatalogEntry[];
}

function MenuRow({ icon, label, arrow, onClick, testId, children }: {
  icon: ReactNode;
  label: string;
  arrow?: boolean;
  onClick: () => void;
  testId: string;
  children?: ReactNode;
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
        padding: "9px 12px",
        background: hover ? "rgba(var(--accent-rgb), 0.08)" : "transparent",
        color: hover ? "var(--accent)" : "var(--text-dim)",
        fontFamily: "var(--font-mono)",
      }}
    >
      <span style={{ display: "flex", flexShrink: 0 }}>{icon}</span>
      <span style={{ flex: 1 }}>
        {label}
        {children}
      </span>
      {arrow && (
        <span style={{ display: "flex", flexShrink: 0, color: "var(--text-mute)" }}>
          <OutwardArrowIcon />
        </span>
      )}
    </button>
  );
}

export function SupportMenu({ products }: SupportMenuProps) {
  const sounds = useSounds();
  const [menuOpen, setMenuOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [sending, setSending] = useState(false);
  const [sentNotice, setSentNotice] = useState(false);
  const [errorNotice, setErrorNotice] = useState(false);
  const [form, setForm] = useState<FeedbackForm>(EMPTY_FORM);

  const rootRef = useRef<HTMLDivElement | null>(null);
  const nameRef = useRef<HTMLInputElement | null>(null);
  const eligible = eligibleProducts(products);

  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useCloseOnPressOutside(rootRef, closeMenu);

  const change = useCallback((patch: Partial<FeedbackForm>) => setForm((f) => ({ ...f, ...patch })), []);
  const closeDialog = useCallback(() => setDialogOpen(false), []);

  const openDialog = () => {
    sounds.click();
    setMenuOpen(false);
    if (form.selectedProduct === "" && eligible.length > 0) change({ selectedProduct: eligible[0].id });
    setDialogOpen(true);
    setTimeout(() => nameRef.current?.focus(), 60);
  };

  const failSend = () => {
    setSending(false);
    setErrorNotice(true);
    sounds.error();
    setTimeout(() => setErrorNotice(false), ERROR_NOTICE_MS);
  };

  const send = async () => {
    sounds.click();
    setSending(true);
    setSentNotice(false);
    setErrorNotice(false);
    if (!isInShell()) {
      failSend();
      return;
    }
    let version: string;
    try {
      version = await getVersion();
    } catch {
      version = "unknown";
    }
    let ok: boolean;
    try {
      const answer = await invoke("send_feedback", { ...feedbackArgs(form, version) });
      ok = answer?.success === true;
    } catch {
      ok = false;
    }
    if (!ok) {
      failSend();
      return;
    }
    setSending(false);
    setDialogOpen(false);
    setSentNotice(true);
    sounds.success();
    change({ problemText: "" });
    setTimeout(() => setSentNotice(false), SENT_NOTICE_MS);
  };

  return (
    <div ref={rootRef} data-testid="support-menu" style={{ position: "relative" }}>
      <MenuButton
        testId="support-button"
        title="Поддержка"
        onClick={() => {
          sounds.click();
          setMenuOpen((v) => !v);
        }}
      >
        <QuestionIcon />
      </MenuButton>

      {menuOpen && (
        <MenuPanel testId="support-panel" width={300} zIndex={100}>
          <div className="menu-heading" style={{ padding: "6px 12px 8px" }}>
            Поддержка
          </div>
          <MenuRow
            testId="support-forum"
            icon={<BubbleIcon />}
            label="Сайт / форма обратной связи"
            arrow
            onClick={() => {
              sounds.click();
              void openExternal(FORUM_URL);
            }}
          />
          <MenuRow
            testId="support-form"
            icon={<DocumentIcon />}
            label="Заявка на информационное сопровождение"
            arrow
            onClick={() => {
              sounds.click();
              void openExternal(FORM_URL);
            }}
          />
          <div className="menu-divider" />
          <MenuRow testId="support-feedback" icon={<DocumentIcon />} label="Обращение в техподдержку" onClick={openDialog}>
            {sentNotice && <span style={{ color: "var(--accent-3)" }}> — отправлено</span>}
            {errorNotice && <span style={{ color: "var(--accent-2)" }}> — ошибка, нет связи</span>}
          </MenuRow>
        </MenuPanel>
      )}

      {dialogOpen && (
        <FeedbackDialog
          form={form}
          onChange={change}
          products={eligible}
          sending={sending}
          sendEnabled={canSend(form, sending)}
          onSend={() => void send()}
          onCancel={() => {
            sounds.click();
            closeDialog();
          }}
          onClose={closeDialog}
          onSubjectClick={() => sounds.click()}
          nameRef={nameRef}
        />
      )}
    </div>
  );
}
