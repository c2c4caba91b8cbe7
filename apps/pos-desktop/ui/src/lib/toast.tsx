// Short notices at the top of the window, under the header. ToastProvider
// wraps the whole page and draws them; useToast gives any screen
// showToast/success/error/info. At most three are shown (the newest lowest);
// an error stays 4,500 ms, any other 2,800 ms, and the "×" removes one at
// once. A notice never takes a click meant for the control under it: only
// its "×" is clickable (see .toast in index.css).

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

export type ToastKind = 'success' | 'error' | 'info';

export interface Toast {
  id: number;
  kind: ToastKind;
  message: string;
}

export interface ToastApi {
  showToast(message: string, kind?: ToastKind): void;
  success(message: string): void;
  error(message: string): void;
  info(message: string): void;
}

export const TOAST_MS_ERROR = 4500;
export const TOAST_MS_OTHER = 2800;

// Page-wide and only growing, so ids never repeat while the page lives.
let nextToastId = 1;

const ToastContext = createContext<ToastApi | null>(null);

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  // Pending removals, cleared when the provider goes away so none fires
  // after the page (or a test's document) is gone.
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const t of pending) clearTimeout(t);
      pending.clear();
    };
  }, []);

  const remove = useCallback((id: number) => {
    setToasts((list) => list.filter((t) => t.id !== id));
  }, []);

  const showToast = useCallback(
    (message: string, kind: ToastKind = 'success') => {
      const text = String(message ?? '').trim();
      if (!text) return;
      const toast: Toast = { id: nextToastId++, kind, message: text };
      setToasts((list) => [...list.slice(-2), toast]);
      // Not cancelled by the close button: removing an absent notice is harmless.
      const timer = setTimeout(
        () => {
          timers.current.delete(timer);
          remove(toast.id);
        },
        kind === 'error' ? TOAST_MS_ERROR : TOAST_MS_OTHER,
      );
      timers.current.add(timer);
    },
    [remove],
  );

  const api = useMemo<ToastApi>(
    () => ({
      showToast,
      success: (m) => showToast(m, 'success'),
      error: (m) => showToast(m, 'error'),
      info: (m) => showToast(m, 'info'),
    }),
    [showToast],
  );

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div className="toast-stack">
        {toasts.map((t) => (
          <div key={t.id} role="status" className={`toast toast-${t.kind}`}>
            <span className="toast-text">{t.message}</span>
            <button type="button" className="toast-close" aria-label="Cerrar aviso" onClick={() => remove(t.id)}>
              ×
            </button>
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error('useToast debe utilizarse dentro de ToastProvider');
  return api;
}
