import { useEffect, useState, type MouseEvent } from 'react';
import type { WindowEdge } from '../../types/api';

const EDGES: { edge: WindowEdge; modifier: string }[] = [
  { edge: 'North', modifier: 'n' },
  { edge: 'South', modifier: 's' },
  { edge: 'East', modifier: 'e' },
  { edge: 'West', modifier: 'w' },
  { edge: 'NorthEast', modifier: 'ne' },
  { edge: 'NorthWest', modifier: 'nw' },
  { edge: 'SouthEast', modifier: 'se' },
  { edge: 'SouthWest', modifier: 'sw' },
];

/** Whether the window is maximised, asked again whenever its size changes. */
function useWindowMaximized(): boolean {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    let current = true;
    const ask = () => {
      window.api.window.isMaximized().then((value) => current && setMaximized(value), () => undefined);
    };
    ask();
    window.addEventListener('resize', ask);
    return () => {
      current = false;
      window.removeEventListener('resize', ask);
    };
  }, []);
  return maximized;
}

/** The frameless window's edges and corners: a press there lets the window manager resize it. */
export function WindowResizeHandles() {
  const maximized = useWindowMaximized();
  if (maximized) return null;
  const press = (edge: WindowEdge) => (event: MouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    window.api.window.startResize(edge).catch(() => undefined);
  };
  return (
    <div className="window-resize" aria-hidden="true">
      {EDGES.map(({ edge, modifier }) => (
        <div key={edge} className={`window-resize__handle window-resize__handle--${modifier}`} onMouseDown={press(edge)} />
      ))}
    </div>
  );
}
