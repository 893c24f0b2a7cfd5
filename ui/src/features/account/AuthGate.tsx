import { useEffect, useState, type ReactNode } from 'react';
import type { AuthGateProps } from '../../types/featureModules';
import { WindowControls } from '../window';
import { getStatus } from './account';
import { SignInCard } from './SignInCard';
import { useAccountAutoPush } from './useAccountAutoPush';
import './auth-gate.css';

type Phase = 'loading' | 'auth' | 'ready';

function SyncedApp({ children }: { children: ReactNode }) {
  useAccountAutoPush();
  return <>{children}</>;
}

function GateScreen({ children, controls }: { children: ReactNode; controls: boolean }) {
  return (
    <div className="auth-gate">
      <div className="auth-gate__drag" />
      {controls && (
        <div className="auth-gate__controls">
          <WindowControls />
        </div>
      )}
      {children}
    </div>
  );
}

/** Keeps the workspace closed until a user is signed in; decided once per page load. */
export default function AuthGate({ children }: AuthGateProps) {
  const [phase, setPhase] = useState<Phase>('loading');
  useEffect(() => {
    let live = true;
    getStatus().then(
      (status) => live && setPhase(status?.loggedIn ? 'ready' : 'auth'),
      () => live && setPhase('auth'),
    );
    return () => {
      live = false;
    };
  }, []);
  if (phase === 'ready') return <SyncedApp>{children}</SyncedApp>;
  return (
    <GateScreen controls={phase === 'auth'}>
      {phase === 'loading' ? <p className="auth-gate__loading">Loading…</p> : <SignInCard />}
    </GateScreen>
  );
}
