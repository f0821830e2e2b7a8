import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { CatalogEntry } from "../catalog/types";
import { DROPPED, MenuButton, MenuPanel, useCloseOnPressOutside } from "../shared/TitleBarMenu";
import { getVersion, invoke, isInShell } from "../shell/bridge";
import { openExternal } from "../shell/external";
import { useSounds } from "../sounds/useSounds";
import { VENDOR_FORM_URL, VENDOR_FORUM_URL } from "../vendor";
import { canSend, eligibleProducts, EMPTY_FORM, sendFeedback, type FeedbackForm, type FeedbackHost } from "./feedback";
import { FeedbackDialog } from "./FeedbackDialog";
import { BubbleIcon, DocumentIcon, OutwardArrowIcon, QuestionIcon } from "./icons";

export const FORUM_URL = VENDOR_FORUM_URL;
export const FORM_URL = VENDOR_FORM_URL;

export const SENT_NOTICE_MS = 2500;
export const ERROR_NOTICE_MS = 3000;

/** The launcher as the feedback dialog uses it. */
const HOST: FeedbackHost = {
  inShell: isInShell,
  version: getVersion,
  send: (args) => invoke("send_feedback", { ...args }),
};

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
  // Why the last send failed, shown in the dialog until the next one.
  const [failure, setFailure] = useState<string | null>(null);
  // The outcome said beside the button when the dialog is not there to say it.
  const [word, setWord] = useState<{ ok: boolean; text: string } | null>(null);
  const wordTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const rootRef = useRef<HTMLDivElement | null>(null);
  const dialogShown = useRef(false);
  dialogShown.current = dialogOpen;
  const eligible = eligibleProducts(products);

  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useCloseOnPressOutside(rootRef, closeMenu);
  useEffect(() => () => clearTimeout(wordTimer.current), []);

  const change = useCallback((patch: Partial<FeedbackForm>) => setForm((f) => ({ ...f, ...patch })), []);
  const closeDialog = useCallback(() => setDialogOpen(false), []);

  const openDialog = () => {
    sounds.click();
    setMenuOpen(false);
    if (form.selectedProduct === "" && eligible.length > 0) change({ selectedProduct: eligible[0].id });
    setDialogOpen(true);
  };

  const say = (ok: boolean, text: string) => {
    clearTimeout(wordTimer.current);
    setWord({ ok, text });
    wordTimer.current = setTimeout(() => setWord(null), ok ? SENT_NOTICE_MS : ERROR_NOTICE_MS);
  };

  const send = async () => {
    sounds.click();
    setSending(true);
    setSentNotice(false);
    setErrorNotice(false);
    setFailure(null);
    clearTimeout(wordTimer.current);
    setWord(null);
    // Nothing of the form can change while it is sent: this is what goes out.
    const sent = form;
    const outcome = await sendFeedback(sent, HOST);
    setSending(false);
    if (!outcome.ok) {
      setErrorNotice(true);
      sounds.error();
      setFailure(outcome.word);
      if (!dialogShown.current) say(false, outcome.word);
      setTimeout(() => setErrorNotice(false), ERROR_NOTICE_MS);
      return;
    }
    setDialogOpen(false);
    setSentNotice(true);
    sounds.success();
    // Only a problem text that went out is cleared.
    if (outcome.textSent) setForm((f) => (f.problemText === sent.problemText ? { ...f, problemText: "" } : f));
    say(true, outcome.word);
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

      {word && !menuOpen && (
        <div
          data-testid="support-word"
          data-ok={word.ok}
          role="status"
          data-no-drag
          className="raised-panel"
          style={{
            ...DROPPED,
            width: 300,
            padding: "10px 12px",
            zIndex: 100,
            fontFamily: "var(--font-mono)",
            fontSize: 11,
            lineHeight: 1.5,
            color: word.ok ? "var(--accent-3)" : "var(--accent-2)",
          }}
        >
          {word.text}
        </div>
      )}

      {dialogOpen && (
        <FeedbackDialog
          form={form}
          onChange={change}
          products={eligible}
          sending={sending}
          sendEnabled={canSend(form, sending)}
          failure={failure}
          onSend={() => void send()}
          onCancel={() => {
            sounds.click();
            closeDialog();
          }}
          onClose={closeDialog}
          onSubjectClick={() => sounds.click()}
        />
      )}
    </div>
  );
}
