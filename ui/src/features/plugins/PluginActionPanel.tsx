import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { pluginEvents } from '../../services/pluginEvents';
import type { PluginActionPanelData, PluginTileModal } from '../../types/plugin';
import { DiffModalView } from './DiffModalView';
import { PanelCard } from './PanelCard';
import {
  DISMISSED_KEY,
  INITIAL_PANELS,
  POSITIONS_KEY,
  clampDrag,
  drawnPanels,
  hasStaleDiffTile,
  hideToggled,
  panelArrived,
  panelClosed,
  panelNamespace,
  panelPosition,
  parseDismissed,
  parsePositions,
  pruneDismissed,
  type PanelPositions,
} from './panelRules';
import { isHidePanelsKey } from './pluginKeys';
import { usePluginStore } from './usePluginStore';

function store(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // A full or refused storage only loses the remembered place.
  }
}

/** The lowest edge of the tab bar and of the pane headers right below it, where the window's and panes' buttons are. */
function chromeBottom(): number {
  const bar = document.querySelector('.workspace-tabs')?.getBoundingClientRect().bottom ?? 0;
  const headers = [...document.querySelectorAll('.pane-chrome__toolbar')].map((header) => header.getBoundingClientRect()).filter((r) => r.height > 0 && r.top <= bar + 4);
  return Math.max(bar, ...headers.map((r) => r.bottom));
}

/** The plugins' floating panels, one per namespace, above the whole workspace. */
export function PluginActionPanel() {
  const plugins = usePluginStore((s) => s.plugins);
  const [state, setState] = useState(INITIAL_PANELS);
  const [positions, setPositions] = useState<PanelPositions>(() => parsePositions(localStorage.getItem(POSITIONS_KEY)));
  const [dismissed, setDismissed] = useState<string[]>(() => parseDismissed(localStorage.getItem(DISMISSED_KEY)));
  const [modal, setModal] = useState<PluginTileModal | null>(null);
  const drag = useRef<{ pointerId: number; namespace: string; dx: number; dy: number } | null>(null);
  const staleAsked = useRef(false);

  const shown = useMemo(() => drawnPanels(state, plugins), [state, plugins]);
  const dismissedSet = useMemo(() => new Set(dismissed), [dismissed]);

  useEffect(
    () =>
      pluginEvents.on('plugin:action-panel', (data) => {
        const panel = data as PluginActionPanelData;
        setState((s) => panelArrived(s, panel));
        setDismissed((list) => {
          const pruned = pruneDismissed(list, panel);
          if (pruned.length === list.length) return list;
          store(DISMISSED_KEY, pruned);
          return pruned;
        });
      }),
    [],
  );

  // The hide key works on the panels as drawn; a ref keeps the listener in place.
  const shownRef = useRef(shown);
  useEffect(() => {
    shownRef.current = shown;
  });
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!isHidePanelsKey(event)) return;
      event.preventDefault();
      event.stopPropagation();
      setState((s) => hideToggled(s, shownRef.current));
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, []);

  useEffect(() => {
    const stale = hasStaleDiffTile(state.panels);
    if (stale && !staleAsked.current) pluginEvents.emit('app:plugin-rescan');
    staleAsked.current = stale;
  }, [state.panels]);

  const onPointerMove = useCallback((event: PointerEvent) => {
    const current = drag.current;
    if (!current || event.pointerId !== current.pointerId) return;
    const place = clampDrag({ x: event.clientX, y: event.clientY }, { x: current.dx, y: current.dy }, window.innerWidth, window.innerHeight);
    setPositions((all) => {
      const next = { ...all, [current.namespace]: place };
      store(POSITIONS_KEY, next);
      return next;
    });
  }, []);
  useEffect(() => {
    const end = (event: PointerEvent) => {
      if (drag.current?.pointerId === event.pointerId) drag.current = null;
    };
    window.addEventListener('pointermove', onPointerMove);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
    return () => {
      window.removeEventListener('pointermove', onPointerMove);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
    };
  }, [onPointerMove]);

  const closeModal = useCallback(() => setModal(null), []);
  if (shown.length === 0 && !modal) return null;
  const top = chromeBottom();

  return (
    <>
      {shown.map((panel, index) => {
        const namespace = panelNamespace(panel.panelId);
        const position = panelPosition(positions, namespace, index, window.innerWidth, top);
        const onDragStart = (event: ReactPointerEvent<HTMLDivElement>) => {
          if ((event.target as Element).closest('button')) return;
          drag.current = { pointerId: event.pointerId, namespace, dx: event.clientX - position.x, dy: event.clientY - position.y };
        };
        return (
          <PanelCard
            key={namespace}
            panel={panel}
            position={position}
            dismissed={dismissedSet}
            onDragStart={onDragStart}
            onClose={() => setState((s) => panelClosed(s, namespace))}
            onDismiss={(key) =>
              setDismissed((list) => {
                const next = list.includes(key) ? list : [...list, key];
                store(DISMISSED_KEY, next);
                return next;
              })
            }
            onOpenModal={setModal}
          />
        );
      })}
      {modal && <DiffModalView modal={modal} onClose={closeModal} />}
    </>
  );
}
