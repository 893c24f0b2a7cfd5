import { installAiRuntime } from '../features/ai';
import type { FeatureModules } from '../types/featureModules';
import { accountSync, authGate } from '../features/account';

export const featureModules: FeatureModules = {
  updater: () => import('../services/updater'),
  accountSync,
  authGate,
  installAiRuntime,
};
