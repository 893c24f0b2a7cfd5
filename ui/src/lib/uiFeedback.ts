import { useSyncExternalStore } from 'react';

export type ToastTone = 'info' | 'success' | 'warning' | 'error';

export interface ToastItem {
  id: string;
  message: string;
  tone: ToastTone;
  duration: number;
}

export interface ToastOptions {
  tone?: ToastTone;
  /** Milliseconds until the toast goes by itself; 0 or less keeps it until dismissed. */
  duration?: number;
}

export interface ConfirmOptions {
  title: string;
  body?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  destructive?: boolean;
}

export interface ConfirmRequest extends ConfirmOptions {
  id: string;
  resolve: (confirmed: boolean) => void;
}

export interface UiFeedbackState {
  toasts: readonly ToastItem[];
  confirms: readonly ConfirmRequest[];
}

export const DEFAULT_TOAST_DURATION_MS = 3500;

let state: UiFeedbackState = { toasts: [], confirms: [] };
const subscribers = new Set<() => void>();
let idCounter = 0;

function nextId(prefix: 't' | 'c'): string {
  idCounter += 1;
  return `${prefix}-${Date.now().toString(36)}-${idCounter}`;
}

function replaceState(next: UiFeedbackState): void {
  state = next;
  for (const notify of subscribers) notify();
}

export function pushToast(message: string, options: ToastOptions = {}): string {
  const toast: ToastItem = {
    id: nextId('t'),
    message,
    tone: options.tone ?? 'info',
    duration: options.duration ?? DEFAULT_TOAST_DURATION_MS,
  };
  replaceState({ ...state, toasts: [...state.toasts, toast] });
  if (toast.duration > 0) setTimeout(() => dismissToast(toast.id), toast.duration);
  return toast.id;
}

export function dismissToast(id: string): void {
  if (!state.toasts.some((t) => t.id === id)) return;
  replaceState({ ...state, toasts: state.toasts.filter((t) => t.id !== id) });
}

/** Asks in the app's own confirmation dialog; resolves true when confirmed. */
export function requestConfirm(options: ConfirmOptions): Promise<boolean> {
  return new Promise<boolean>((resolve) => {
    replaceState({ ...state, confirms: [...state.confirms, { ...options, id: nextId('c'), resolve }] });
  });
}

export function resolveConfirm(id: string, confirmed: boolean): void {
  const request = state.confirms.find((c) => c.id === id);
  if (!request) return;
  replaceState({ ...state, confirms: state.confirms.filter((c) => c.id !== id) });
  request.resolve(confirmed);
}

function subscribe(notify: () => void): () => void {
  subscribers.add(notify);
  return () => subscribers.delete(notify);
}

export function useUiFeedback(): UiFeedbackState {
  return useSyncExternalStore(subscribe, () => state);
}
