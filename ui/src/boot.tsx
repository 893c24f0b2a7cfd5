import { useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { featureModules } from './app/featureModules';
import { installPrefChangeTracking } from './lib/prefChangeTracking';
import { markStartup } from './lib/startupMarks';

/**
 * Pulls the signed-in account's data and applies its preferences, after the owner stamp says the
 * local ones belong to that account; any failure leaves the local ones. Data stamped for another
 * account is left alone: the gate asks what becomes of it before anything is pulled.
 */
async function pullAccountPreferences(): Promise<void> {
  try {
    const account = window.api.account;
    if (typeof account?.status !== 'function' || !featureModules.accountSync) return;
    const status = await account.status();
    markStartup('account-status');
    if (!status?.loggedIn) return;
    const sync = await featureModules.accountSync();
    if (sync.ownedByAnotherAccount(status.email ?? '')) return;
    const pulled = await account.pull();
    markStartup('account-pulled');
    if (pulled?.error !== undefined) return;
    sync.reconcileAccountOwner(status.email ?? '');
    if (pulled.preferences) sync.applyPreferenceMap(pulled.preferences);
  } catch {
    // The app starts with the preferences it already has.
  }
}

/**
 * Calls `onCommitted` once, after the first commit of the tree before it: the components' own
 * effects (the update status listeners among them) have run by then.
 */
function AfterFirstCommit({ onCommitted }: { onCommitted: () => void }) {
  useEffect(() => onCommitted(), [onCommitted]);
  return null;
}

/** The start-up check, and the periodic ones after it for as long as the page runs. */
function startUpdateCheck(): void {
  featureModules.updater?.()
    .then((updater) => {
      void updater.scheduleUpdateChecks().catch(() => undefined);
      return updater.checkForUpdates();
    })
    .catch(() => undefined);
}

function appCommitted(): void {
  markStartup('app-committed');
  startUpdateCheck();
}

const loadingCommitted = () => markStartup('loading-committed');

/**
 * Start-up after window.api exists: tracking, the gate's loading screen, account pull, render,
 * one update check.
 */
export async function boot(): Promise<void> {
  markStartup('boot');
  installPrefChangeTracking();
  const element = document.getElementById('root');
  if (!element) throw new Error('The page has no #root element');
  const root = createRoot(element);
  // The window paints while the pull waits for the network; the screen loads no store.
  const Loading = featureModules.authGateLoading;
  if (Loading) {
    root.render(
      <>
        <Loading />
        <AfterFirstCommit onCommitted={loadingCommitted} />
      </>,
    );
  }
  // Before any store module loads: the stores read local storage when they load.
  await pullAccountPreferences();

  const [{ App }, { AppErrorBoundary }, AuthGate, { announcePageRecovery }] = await Promise.all([
    import('./App'),
    import('./components/AppErrorBoundary'),
    featureModules.authGate ? featureModules.authGate() : Promise.resolve(null),
    import('./features/window'),
  ]);
  markStartup('app-loaded');
  announcePageRecovery();
  // The check waits for the application's own listeners, so it runs once the gate has opened.
  const app = (
    <>
      <App />
      <AfterFirstCommit onCommitted={appCommitted} />
    </>
  );
  root.render(<AppErrorBoundary>{AuthGate ? <AuthGate>{app}</AuthGate> : app}</AppErrorBoundary>);
}
