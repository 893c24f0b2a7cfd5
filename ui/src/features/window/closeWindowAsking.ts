import { useAppStore } from '../../store/useAppStore';
import { announceWindowClosing } from '../../lib/windowClosing';
import { mayClosePanes } from '../editor';

type Ask = Parameters<typeof mayClosePanes>[1];

let pending: Promise<boolean> | null = null;

async function settleThenClose(ask?: Ask): Promise<boolean> {
  if (!(await mayClosePanes(Object.keys(useAppStore.getState().panes), ask))) return false;
  // What the page still owes elsewhere (a change not yet pushed) goes out before the window does.
  await announceWindowClosing();
  await window.api.window.close();
  return true;
}

/**
 * Closes the window once the unsaved files of every pane are saved or discarded; a Cancel or a
 * failed save keeps it open. A request while the questions are open joins them instead of
 * asking again. True when the window was closed.
 */
export function closeWindowAsking(ask?: Ask): Promise<boolean> {
  pending ??= settleThenClose(ask).finally(() => {
    pending = null;
  });
  return pending;
}
