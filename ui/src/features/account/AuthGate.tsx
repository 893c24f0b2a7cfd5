import { useEffect, useState, type ReactNode } from 'react';
import type { AuthGateProps } from '../../types/featureModules';
import { markStartup } from '../../lib/startupMarks';
import { WindowControls } from '../window';
import { getStatus } from './account';
import { GateLoadingScreen, GateScreen } from './GateScreen';
import { OwnerQuestion } from './OwnerQuestion';
import { previousOwnerOfThisDevice, type PreviousOwner } from './ownerSwitch';
import { SignInCard } from './SignInCard';
import { useAccountAutoPush } from './useAccountAutoPush';

type Phase = 'loading' | 'auth' | 'ready' | { previous: PreviousOwner };

function SyncedApp({ children }: { children: ReactNode }) {
  useAccountAutoPush();
  return <>{children}</>;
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
  if (phase === 'loading') return <GateLoadingScreen />;
  return (
    <GateScreen controls={<WindowControls />}>
      {phase === 'auth' ? (
        <SignInCard />
      ) : (
        <div className="auth-gate__card">
          <OwnerQuestion previous={phase.previous} />
        </div>
      )}
    </GateScreen>
  );
}
