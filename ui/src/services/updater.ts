import { Channel, invoke, isGuiHost } from '../lib/ipc';
import type { Unsubscribe, UpdateStatus, UpdateStatusListener } from '../types/api';
import { DOWNLOAD_NOT_STARTED, nextDownloadProgress } from './downloadProgress';
import { logWarn, logError } from '../lib/log';

/** What the shell's updater offers: the newer version and the resource that downloads it. */
interface UpdateHandle {
  rid: number;
  version: string;
  currentVersion: string;
}

const listeners = new Set<UpdateStatusListener>();
let running: Promise<void> | null = null;

function report(status: UpdateStatus, text?: string, progress?: number): void {
  for (const listener of [...listeners]) {
    try {
      listener(status, text, progress);
    } catch (error) {
      logError('updater', 'a status listener failed:', error);
    }
  }
}

function asHandle(reply: unknown): UpdateHandle | null {
  if (reply === null || reply === undefined) return null;
  const handle = reply as Partial<UpdateHandle>;
  if (typeof handle.rid !== 'number' || typeof handle.version !== 'string' || typeof handle.currentVersion !== 'string') {
    throw new Error('the updater answered without a usable update');
  }
  return handle as UpdateHandle;
}

export function confirmationText(update: Pick<UpdateHandle, 'version' | 'currentVersion'>): string {
  return `Vantrel ${update.version} is available (you have ${update.currentVersion}). Update now? The app will restart.`;
}

/** Downloads, verifies and installs; reports the download's progress as "available" with a percentage. */
async function downloadAndInstall(update: UpdateHandle): Promise<void> {
  let progress = DOWNLOAD_NOT_STARTED;
  const onEvent = new Channel<unknown>((message) => {
    const step = nextDownloadProgress(progress, message);
    progress = step.state;
    if (step.percent !== null) report('available', update.version, step.percent);
  });
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent });
  } finally {
    onEvent.close();
  }
}

/** Why a check could not be made: the updater's own text, or the error's message. */
function failureText(error: unknown): string {
  if (typeof error === 'string' && error !== '') return error;
  if (error instanceof Error && error.message !== '') return error.message;
  return 'the updater gave no reason';
}

async function askForUpdate(): Promise<UpdateHandle | null> {
  try {
    return asHandle(await invoke('plugin:updater|check'));
  } catch (error) {
    logWarn('updater', 'the check failed:', error);
    report('none');
    throw new Error(failureText(error), { cause: error });
  }
}

async function runCheck(): Promise<void> {
  const update = await askForUpdate();
  try {
    if (!update) {
      report('up-to-date');
      return;
    }
    report('available', update.version);
    const accepted = await invoke('plugin:dialog|ask', { message: confirmationText(update), title: 'Vantrel', kind: 'info' });
    if (accepted !== true) {
      report('none');
      return;
    }
    await downloadAndInstall(update);
    await invoke('plugin:process|restart');
  } catch (error) {
    // A failed update is never shown as an error; the log keeps why.
    logWarn('updater', 'no update:', error);
    report('none');
  }
}

/** Adds a status listener for the page's lifetime; the returned function removes it. */
export function onUpdateStatus(listener: UpdateStatusListener): Unsubscribe {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/**
 * Checks for a newer version and, when the user accepts, installs it and restarts. One runs at
 * a time: a request while one is under way waits for it and shares its outcome, so two
 * installations never race over the same file. It rejects, with the reason, only when the
 * check itself could not be made (no network, no answer). Outside the GUI host it does nothing.
 */
export function checkForUpdates(): Promise<void> {
  if (!isGuiHost()) return Promise.resolve();
  running ??= runCheck().finally(() => {
    running = null;
  });
  return running;
}

/** Six hours, when the app names no interval of its own. */
const DEFAULT_CHECK_INTERVAL_S = 6 * 60 * 60;

async function checkIntervalMs(): Promise<number> {
  const seconds: unknown = await invoke('util_update_check_interval').catch(() => null);
  return (typeof seconds === 'number' && seconds > 0 ? seconds : DEFAULT_CHECK_INTERVAL_S) * 1000;
}

/**
 * Checks again at the app's interval for as long as the page runs, through the same
 * single-flight check as the start-up check and "Check now"; a failed check stays in the log.
 * The returned function stops it. Outside the GUI host it does nothing.
 */
export async function scheduleUpdateChecks(): Promise<() => void> {
  if (!isGuiHost()) return () => undefined;
  const timer = setInterval(() => void checkForUpdates().catch(() => undefined), await checkIntervalMs());
  return () => clearInterval(timer);
}
