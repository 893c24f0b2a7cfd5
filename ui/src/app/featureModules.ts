import { installAiRuntime } from '../features/ai';
import type { FeatureModules } from '../types/featureModules';
import { accountSync, authGate, GateLoadingScreen } from '../features/account';

export const featureModules: FeatureModules = {
  updater: () => import('../services/updater'),
  accountSync,
  authGate,
  authGateLoading: GateLoadingScreen,
  installAiRuntime,
};
