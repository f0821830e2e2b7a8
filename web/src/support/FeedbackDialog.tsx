import { useEffect, useRef, type CSSProperties, type RefObject } from "react";
import type { CatalogEntry } from "../catalog/types";
import { useModalLayer } from "../shared/useModalLayer";
import { selectBox } from "../styles/selectBox";
import { CONTACT_LIMIT, NAME_LIMIT, PROBLEM_LIMIT, type FeedbackForm, type FeedbackSubject } from "./feedback";

export interface FeedbackDialogProps {
  form: FeedbackForm;
  onChange: (patch: Partial<FeedbackForm>) => void;
  products: CatalogEntry[];
  sending: boolean;
  sendEnabled: boolean;
  onSend: () => void;
  onCancel: () => void;
  onClose: () => void;
  onSubjectClick: () => void;
  /** Why the last send failed, if it did. */
  failure?: string | null;
}

/** The focus goes to the name field this long after the dialog opens, unless the user has put it elsewhere. */
export const NAME_FOCUS_MS = 60;

const LABEL: CSSProperties = {
  display: "block",
  fontSize: 9,
  textTransform: "uppercase",
  letterSpacing: "0.15em",
  color: "var(--text-mute)",
  fontFamily: "var(--font-mono)",
  marginBottom: 5,
};

const BUTTON: CSSProperties = {
  padding: "9px 18px",
  borderRadius: 8,
  fontFamily: "var(--font-display)",
  fontSize: 11,
  fontWeight: 700,
  letterSpacing: "0.1em",
};

const FIELD: CSSProperties = {
  width: "100%",
  background: "var(--bg-void)",
  border: "1px solid var(--border-bright)",
  borderRadius: 8,
  fontSize: 12,
  fontFamily: "var(--font-mono)",
  color: "var(--text)",
  padding: "8px 10px",
  outline: "none",
};

function TextField({ label, testId, placeholder, limit, value, onChange, inputRef, readOnly }: {
  label: string;
  testId: string;
  placeholder: string;
  limit: number;
  value: string;
  onChange: (value: string) => void;
  inputRef?: RefObject<HTMLInputElement | null>;
  readOnly: boolean;
}) {
  return (
    <label style={{ flex: 1 }}>
      <span style={LABEL}>{label}</span>
      <input
        ref={inputRef}
        data-testid={testId}
        type="text"
        placeholder={placeholder}
        maxLength={limit}
        readOnly={readOnly}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        style={FIELD}
      />
    </label>
  );
}

function SubjectButton({ value, label, form, onChange, onClick, disabled }: {
  value: FeedbackSubject;
  label: string;
  form: FeedbackForm;
  onChange: (patch: Partial<FeedbackForm>) => void;
  onClick: () => void;
  disabled: boolean;
}) {
  const selected = form.subject === value;
  return (
    <button
      type="button"
      data-testid={`feedback-subject-${value}`}
      aria-pressed={selected}
      disabled={disabled}
      onClick={() => {
        onClick();
        onChange({ subject: value });
      }}
      style={{
        flex: 1,
        padding: "8px 0",
        borderRadius: 8,
        cursor: disabled ? "not-allowed" : "pointer",
        fontFamily: "var(--font-display)",
        fontSize: 11,
        fontWeight: 700,
        letterSpacing: "0.1em",
        background: selected ? "rgba(var(--accent-rgb), 0.12)" : "transparent",
        border: `1px solid ${selected ? "var(--accent)" : "var(--border-bright)"}`,
        color: selected ? "var(--accent)" : "var(--text-dim)",
      }}
    >
      {label}
    </button>
  );
}

function CheckRow({ label, checked, onToggle, testId, disabled }: {
  label: string;
  checked: boolean;
  onToggle: (v: boolean) => void;
  testId: string;
  disabled: boolean;
}) {
  return (
    <label style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 11, color: "var(--text-dim)", cursor: disabled ? "not-allowed" : "pointer" }}>
      <input type="checkbox" data-testid={testId} checked={checked} disabled={disabled} onChange={(e) => onToggle(e.target.checked)} style={{ accentColor: "var(--accent)" }} />
      {label}
    </label>
  );
}

export function FeedbackDialog({
  form,
  onChange,
  products,
  sending,
  sendEnabled,
  onSend,
  onCancel,
  onClose,
  onSubjectClick,
  failure,
}: FeedbackDialogProps) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  // The rest of the page waits under the backdrop: no key reaches it.
  const panel = useRef<HTMLDivElement | null>(null);
  useModalLayer(panel);

  // The layer takes the focus as it opens; a moment later it goes on to the name field, unless
  // the user has already put it into a field of their own choosing.
  const nameRef = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    const timer = setTimeout(() => {
      const at = document.activeElement;
      if (at === panel.current || at === document.body || at === null) nameRef.current?.focus();
    }, NAME_FOCUS_MS);
    return () => clearTimeout(timer);
  }, []);

  // A click closes only when both its press and its release were on the backdrop itself: a text
  // selection that starts in the panel and ends outside it is not a click on the backdrop.
  const pressed = useRef(false);
  const released = useRef(false);

  return (
    <div
      data-testid="feedback-backdrop"
      data-no-drag
      onMouseDown={(e) => {
        pressed.current = e.target === e.currentTarget;
      }}
      onMouseUp={(e) => {
        released.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        const both = pressed.current && released.current;
        pressed.current = false;
        released.current = false;
        if (both && e.target === e.currentTarget) onClose();
      }}
      className="modal-layer"
      style={{
        zIndex: 1000,
        background: "rgba(0, 0, 0, 0.7)",
        backdropFilter: "blur(4px)",
        animation: "fadeIn 0.2s ease",
      }}
    >
      <div
        ref={panel}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label="Обращение в техподдержку"
        data-testid="feedback-dialog"
        className="raised-panel"
        style={{
          outline: "none",
          width: "min(480px, calc(100vw - 48px))",
          maxHeight: "calc(100vh - 64px)",
          overflowY: "auto",
          borderRadius: 14,
          padding: 24,
          animation: "scaleIn 0.25s ease",
          display: "flex",
          flexDirection: "column",
          gap: 14,
          textAlign: "left",
        }}
      >
        <div className="font-display" style={{ fontSize: 14, fontWeight: 700, color: "var(--text)", letterSpacing: "0.06em" }}>
          Обращение в техподдержку
        </div>

        <div style={{ display: "flex", gap: 12 }}>
          <TextField
            label="Как к Вам обращаться"
            testId="feedback-name"
            placeholder="Имя"
            limit={NAME_LIMIT}
            value={form.name}
            onChange={(name) => onChange({ name })}
            inputRef={nameRef}
            readOnly={sending}
          />
          <TextField
            label="Как связаться"
            testId="feedback-contact"
            placeholder="Email или телефон"
            limit={CONTACT_LIMIT}
            value={form.contact}
            onChange={(contact) => onChange({ contact })}
            readOnly={sending}
          />
        </div>

        <div>
          <span style={LABEL}>Что касается</span>
          <div style={{ display: "flex", gap: 8 }}>
            <SubjectButton value="launcher" label="ЛАУНЧЕР" form={form} onChange={onChange} onClick={onSubjectClick} disabled={sending} />
            <SubjectButton value="product" label="ПРОДУКТ" form={form} onChange={onChange} onClick={onSubjectClick} disabled={sending} />
          </div>
        </div>

        {form.subject === "product" && (
          <div>
            <span style={LABEL}>Продукт</span>
            {products.length > 0 ? (
              <select
                data-testid="feedback-product"
                value={form.selectedProduct}
                disabled={sending}
                onChange={(e) => onChange({ selectedProduct: e.target.value })}
                style={selectBox(FIELD)}
              >
                {form.selectedProduct === "" && <option value="" disabled hidden />}
                {products.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
              </select>
            ) : (
              <div data-testid="feedback-no-products" style={{ ...FIELD, color: "var(--text-mute)" }}>
                Список продуктов недоступен (нет связи с сервером)
              </div>
            )}
          </div>
        )}

        <div>
          <label>
            <span style={LABEL}>Опишите проблему</span>
            <textarea
              data-testid="feedback-text"
              placeholder="Что делали, что произошло, что ожидали..."
              maxLength={PROBLEM_LIMIT}
              // What is sent is what a success clears: nothing can be typed meanwhile.
              readOnly={sending}
              value={form.problemText}
              onChange={(e) => onChange({ problemText: e.target.value })}
              style={{ ...FIELD, minHeight: 100, resize: "vertical" }}
            />
          </label>
          <div data-testid="feedback-counter" style={{ textAlign: "right", fontSize: 9, color: "var(--text-mute)", marginTop: 4 }}>
            {form.problemText.length} / {PROBLEM_LIMIT}
          </div>
        </div>

        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          {form.subject === "launcher" && (
            <CheckRow
              testId="feedback-report"
              label="Отправить отчёт (текст проблемы)"
              checked={form.sendReport}
              onToggle={(v) => onChange({ sendReport: v })}
              disabled={sending}
            />
          )}
          <CheckRow
            testId="feedback-logs"
            label="Отправить логи (версия, ОС)"
            checked={form.sendLogs}
            onToggle={(v) => onChange({ sendLogs: v })}
            disabled={sending}
          />
        </div>

        {failure && (
          <div data-testid="feedback-failure" role="alert" style={{ fontSize: 11, lineHeight: 1.5, color: "var(--accent-2)", fontFamily: "var(--font-mono)" }}>
            {failure}
          </div>
        )}

        <div style={{ display: "flex", justifyContent: "flex-end", gap: 10 }}>
          <button
            type="button"
            data-testid="feedback-cancel"
            onClick={onCancel}
            style={{
              ...BUTTON,
              background: "transparent",
              border: "1px solid var(--border-bright)",
              color: "var(--text-dim)",
              cursor: "pointer",
            }}
          >
            ОТМЕНА
          </button>
          <button
            type="button"
            data-testid="feedback-send"
            disabled={!sendEnabled}
            onClick={onSend}
            style={{
              ...BUTTON,
              ...(sendEnabled
                ? {
                    color: "var(--accent)",
                    border: "1px solid var(--accent)",
                    background: "rgba(var(--accent-rgb), 0.12)",
                    cursor: "pointer",
                  }
                : {
                    color: "var(--text-mute)",
                    border: "1px solid var(--border-bright)",
                    background: "rgba(var(--text-mute-rgb), 0.06)",
                    cursor: "not-allowed",
                  }),
            }}
          >
            {sending ? "ОТПРАВКА..." : "ОТПРАВИТЬ"}
          </button>
        </div>
      </div>
    </div>
  );
}
