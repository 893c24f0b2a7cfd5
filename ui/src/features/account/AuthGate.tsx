import { useEffect, useState, type ReactNode } from 'react';
import type { AuthGateProps } from '../../types/featureModules';
import { markStartup } from '../../lib/startupMarks';
import { WindowControls } from '../window';
import { getStatus } from './account';
import { OwnerQuestion } from './OwnerQuestion';
import { previousOwnerOfThisDevice, type PreviousOwner } from './ownerSwitch';
import { SignInCard } from './SignInCard';
import { useAccountAutoPush } from './useAccountAutoPush';
import './auth-gate.css';

type Phase = 'loading' | 'auth' | 'ready' | { previous: PreviousOwner };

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

// A session whose device still holds another account's data (the question was never answered,
// say the window closed on it) opens on the question, with nothing pulled or pushed.
async function startPhase(): Promise<Phase> {
  const status = await getStatus();
  if (!status?.loggedIn) return 'auth';
  const previous = await previousOwnerOfThisDevice();
  return previous ? { previous } : 'ready';
}

/** Keeps the workspace closed until a user is signed in; decided once per page load. */
export default function AuthGate({ children }: AuthGateProps) {
  const [phase, setPhase] = useState<Phase>('loading');
  useEffect(() => {
    markStartup('gate-committed');
    let live = true;
    startPhase().then(
      (next) => live && setPhase(next),
      () => live && setPhase('auth'),
    );
    return () => {
      live = false;
    };
  }, []);
  if (phase === 'ready') return <SyncedApp>{children}</SyncedApp>;
  return (
    <GateScreen controls={phase !== 'loading'}>
      {phase === 'loading' ? (
        <p className="auth-gate__loading">Loading…</p>
      ) : phase === 'auth' ? (
        <SignInCard />
      ) : (
        <div className="auth-gate__card">
          <OwnerQuestion previous={phase.previous} />
        </div>
      )}
    </GateScreen>
  );
}
