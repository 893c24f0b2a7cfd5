import type { ReactNode } from 'react';
import './auth-gate.css';

// Nothing here may load a store: the start-up shows the loading screen before the boot pull has
// written what the stores read when they load.

/** The gate's full-window screen: the drag strip, the window buttons when given, the content centred. */
export function GateScreen({ children, controls }: { children: ReactNode; controls?: ReactNode }) {
  return (
    <div className="auth-gate">
      <div className="auth-gate__drag" />
      {controls && <div className="auth-gate__controls">{controls}</div>}
      {children}
    </div>
  );
}

/** What the gate shows until it knows the sign-in state; the start-up shows it from its first step. */
export function GateLoadingScreen() {
  return (
    <GateScreen>
      <p className="auth-gate__loading">Loading…</p>
    </GateScreen>
  );
}
