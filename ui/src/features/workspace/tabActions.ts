import { useAppStore } from '../../store/useAppStore';
import { closePaneById } from './tabBarActions';

export type CycleDirection = 'next' | 'prev';

/** The tab that cycling focuses: the neighbour of the focused one in tab order, wrapping; none with fewer than two tabs. */
export function cycledTab(tabOrder: readonly string[], focusedPaneId: string | null, direction: CycleDirection): string | null {
  if (tabOrder.length < 2) return null;
  const at = Math.max(0, focusedPaneId === null ? 0 : tabOrder.indexOf(focusedPaneId));
  const step = direction === 'next' ? 1 : -1;
  return tabOrder[(at + step + tabOrder.length) % tabOrder.length];
}

export function cycleFocusedTab(direction: CycleDirection): void {
  const { tabOrder, focusedPaneId, setFocusedPane } = useAppStore.getState();
  const target = cycledTab(tabOrder, focusedPaneId, direction);
  if (target) setFocusedPane(target);
}

/** Closes the focused tab (its session first); never the Home tab. */
export async function closeFocusedTab(): Promise<void> {
  const { focusedPaneId } = useAppStore.getState();
  if (!focusedPaneId) return;
  await closePaneById(focusedPaneId);
}
