import type { ComponentType, ReactNode } from 'react';
import type { Unsubscribe, UpdateStatusListener, VantrelApi } from './api';

export interface UpdaterModule {
  checkForUpdates(): Promise<void>;
  /** Checks again at the app's interval while the page runs; resolves with the function that stops it. */
  scheduleUpdateChecks(): Promise<() => void>;
  onUpdateStatus(listener: UpdateStatusListener): Unsubscribe;
}

export interface AccountSyncModule {
  /** Writes pulled preferences into local storage; true when anything changed. */
  applyPreferenceMap(preferences: Record<string, string>): boolean;
  /** Stamps the local data with the signed-in e-mail, wiping another account's first. */
  reconcileAccountOwner(owner: string): boolean;
  /** True while the local data is stamped for another account than this e-mail's. */
  ownedByAnotherAccount(email: string): boolean;
}

export interface AuthGateProps {
  children: ReactNode;
}

/**
 * Features that the start-up and the native bridge hand work to. Each entry loads its module on
 * demand; a feature that is not part of the app has none, and the step that needs it is skipped.
 */
export interface FeatureModules {
  /** The update service; the bridge's update members and the start-up check use it. */
  updater: (() => Promise<UpdaterModule>) | null;
  /** The account's preference sync, applied at start-up after a pull. */
  accountSync: (() => Promise<AccountSyncModule>) | null;
  /** The sign-in gate that the application renders inside. */
  authGate: (() => Promise<ComponentType<AuthGateProps>>) | null;
  /**
   * The gate's first screen, at hand without loading the gate: the start-up shows it from its
   * first step, so the window paints while the start still waits for the account service.
   */
  authGateLoading: ComponentType | null;
  /** Installs the assistant's page-side turn runtime as window.api.aiRuntime. */
  installAiRuntime: ((api: VantrelApi) => void) | null;
}
