import { installBrowserApiMock } from './browserApiMock';
import { boot } from './boot';
import { DEBUG_STORAGE_KEY } from './lib/debugLog';
import { applyPlatformMarks, installVisibilityTracking } from './lib/documentMarks';
import { featureModules } from './app/featureModules';
import { patchNativeApi } from './nativeApi';
import './styles/index.css';

function attempt(step: () => void): void {
  try {
    step();
  } catch {
    // A cosmetic step never stops the start.
  }
}

function perfHudWanted(): boolean {
  return import.meta.env.DEV || Boolean(window.localStorage.getItem(DEBUG_STORAGE_KEY));
}

// The preview surface first, the native bridge over it.
installBrowserApiMock();
patchNativeApi(featureModules);
attempt(applyPlatformMarks);
attempt(installVisibilityTracking);
attempt(() => {
  if (perfHudWanted()) {
    import('./lib/perfHud').then(({ installPerfHud }) => installPerfHud()).catch(() => undefined);
  }
});
void boot();
