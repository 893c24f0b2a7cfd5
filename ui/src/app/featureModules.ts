import { installAiRuntime } from '../features/ai';
import type { FeatureModules } from '../types/featureModules';

export const featureModules: FeatureModules = {
  updater: () => import('../services/updater'),
  accountSync: null,
  authGate: null,
  installAiRuntime,
};
