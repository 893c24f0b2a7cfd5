import type { Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PREVIEW_ACCOUNT_KEY } from './lib/previewSurface/storage';
import { installFakeGuiHostIpc } from './test/fakeGuiHostIpc';

// A start-up loads the whole UI's modules; on a busy machine that takes seconds, not one.
const START_BOUND_MS = 100_000;

// Roots the start-up created; unmounted after each test, so no timer of the page outlives it.
const roots: Root[] = [];

async function startPage(prepare?: (modules: typeof import('./app/featureModules')) => void, shown = '#root .app'): Promise<void> {
  vi.resetModules();
  vi.doMock('react-dom/client', async (importOriginal) => {
    const client = await importOriginal<typeof import('react-dom/client')>();
    return {
      ...client,
      createRoot: (...args: Parameters<typeof client.createRoot>) => {
        const root = client.createRoot(...args);
        roots.push(root);
        return root;
      },
    };
  });
  prepare?.(await import('./app/featureModules'));
  await import('./main');
  await vi.waitFor(() => expect(document.querySelector(shown)).not.toBeNull(), { timeout: START_BOUND_MS, interval: 20 });
  // The start-up's last step, the update check, has begun: none reaches into the next test.
  await import('./services/updater');
  await new Promise((resolve) => setTimeout(resolve, 0));
}

describe('page start-up', { timeout: START_BOUND_MS + 5_000 }, () => {
  beforeEach(() => {
    localStorage.clear();
    // Signed in on the preview surface: the gate opens.
    localStorage.setItem(PREVIEW_ACCOUNT_KEY, JSON.stringify({ email: 'e@x' }));
    delete (window as Partial<Window>).api;
    window.__perfHud?.stop();
    document.documentElement.className = '';
    document.body.innerHTML = '<div id="root"></div>';
  });

  afterEach(() => {
    for (const root of roots.splice(0)) root.unmount();
    vi.doUnmock('react-dom/client');
    vi.unstubAllEnvs();
    delete window.__VANTREL_IPC__;
  });

  it('renders the root layout in a plain browser, on the preview surface', async () => {
    await startPage();
    expect(window.__VANTREL_BROWSER_MOCK__).toBe(true);
    await expect(window.api.util.getAppVersion()).resolves.toBe('1.0.0-mock');
    expect(document.documentElement.classList.contains('platform-linux')).toBe(true);
    expect(document.documentElement.style.getPropertyValue('--titlebar-top-inset')).toBe('0px');
    expect(document.querySelector('.window-controls')).not.toBeNull();
  });

  it('renders inside the GUI host when the boot pull fails, then checks for updates once', async () => {
    const checkedAfterRender: boolean[] = [];
    const fake = installFakeGuiHostIpc((command) => {
      if (command === 'account_status') return { loggedIn: true, email: 'e@x', username: null, apiBaseUrl: 'https://a' };
      if (command === 'account_pull') throw 'the service is unreachable';
      if (command === 'plugin:updater|check') checkedAfterRender.push(document.querySelector('#root .app') !== null);
      return null;
    });
    await startPage();
    expect(fake.calls.map((c) => c.command).filter((c) => c.startsWith('account_')).slice(0, 3)).toEqual(['account_status', 'account_pull', 'account_status']);
    // The check waits for the gate to open on the application.
    await vi.waitFor(() => expect(checkedAfterRender).toEqual([true]), { timeout: START_BOUND_MS });
    await window.api.hosts.load();
    expect(fake.calls.at(-1)).toEqual({ command: 'hosts_load', args: {} });
  });

  it('shows the sign-in card and not the workspace while signed out, also when the status fails', async () => {
    const fake = installFakeGuiHostIpc((command) => {
      if (command === 'account_status') throw `Command ${command} not found`;
      return null;
    });
    await startPage(undefined, '#root .auth-gate__card');
    expect(document.querySelector('#root .app')).toBeNull();
    expect(document.querySelector('.auth-gate__submit')?.textContent).toBe('Sign in');
    fake.uninstall();
  });

  it('pulls a signed-in account before rendering, stamps the owner, then applies its preferences', async () => {
    const order: string[] = [];
    const fake = installFakeGuiHostIpc((command) => {
      order.push(command);
      if (command === 'account_status') return { loggedIn: true, email: 'e@x', username: 'eve', apiBaseUrl: 'https://a' };
      if (command === 'account_pull') return { ok: true, preferences: { 'vantrel.aiChatMode': 'agent' } };
      return null;
    });
    const applyPreferenceMap = vi.fn(() => order.push('apply') > 0);
    const reconcileAccountOwner = vi.fn(() => order.push('owner') < 0);
    await startPage(({ featureModules }) => {
      featureModules.accountSync = async () => ({ applyPreferenceMap, reconcileAccountOwner, ownedByAnotherAccount: () => false });
    });
    expect(order.slice(0, 4)).toEqual(['account_status', 'account_pull', 'owner', 'apply']);
    expect(reconcileAccountOwner).toHaveBeenCalledWith('e@x');
    expect(applyPreferenceMap).toHaveBeenCalledWith({ 'vantrel.aiChatMode': 'agent' });
    fake.uninstall();
  });

  it('paints the loading screen before the boot pull answers; the workspace loads after the pulled data is in', async () => {
    let answerPull: (reply: unknown) => void = () => undefined;
    const fake = installFakeGuiHostIpc((command) => {
      if (command === 'account_status') return { loggedIn: true, email: 'e@x', username: 'eve', apiBaseUrl: 'https://a' };
      if (command === 'account_pull') return new Promise((resolve) => (answerPull = resolve));
      return null;
    });
    const started = startPage();
    await vi.waitFor(() => expect(fake.calls.map((c) => c.command)).toContain('account_pull'), { timeout: START_BOUND_MS });
    await vi.waitFor(() => expect(document.querySelector('#root .auth-gate__loading')?.textContent).toBe('Loading…'), { timeout: START_BOUND_MS });
    expect(document.querySelector('#root .app')).toBeNull();
    answerPull({ ok: true, preferences: { 'vantrel.v2.terminalPrefs': JSON.stringify({ fontSize: 19 }) } });
    await started;
    // The store read its storage when it loaded, after the pulled preferences were written.
    const { useAppStore } = await import('./store/useAppStore');
    expect(useAppStore.getState().terminalPrefs.fontSize).toBe(19);
    fake.uninstall();
  });

  it('pulls nothing and stamps nothing while the local data belongs to another account', async () => {
    const commands: string[] = [];
    const fake = installFakeGuiHostIpc((command) => {
      commands.push(command);
      if (command === 'account_status') return { loggedIn: true, email: 'bob@x', username: 'bob', apiBaseUrl: 'https://a' };
      return null;
    });
    const applyPreferenceMap = vi.fn(() => true);
    const reconcileAccountOwner = vi.fn(() => false);
    const ownedByAnotherAccount = vi.fn(() => true);
    await startPage(({ featureModules }) => {
      featureModules.accountSync = async () => ({ applyPreferenceMap, reconcileAccountOwner, ownedByAnotherAccount });
    });
    expect(ownedByAnotherAccount).toHaveBeenCalledWith('bob@x');
    expect(commands).not.toContain('account_pull');
    expect(reconcileAccountOwner).not.toHaveBeenCalled();
    expect(applyPreferenceMap).not.toHaveBeenCalled();
    fake.uninstall();
  });

  it('renders the application inside the sign-in gate when there is one', async () => {
    await startPage(({ featureModules }) => {
      featureModules.authGate = async () =>
        function Gate({ children }) {
          return <div className="gate">{children}</div>;
        };
    });
    expect(document.querySelector('#root > .gate .app')).not.toBeNull();
  });

  it.each([
    ['"0"', '0', true],
    ['an empty text', '', false],
    ['no item', null, false],
  ])('a production build with the debug item %s shows the overlay: %s', async (_case, value, shown) => {
    vi.stubEnv('DEV', false);
    if (value !== null) localStorage.setItem('vantrel.debug', value);
    await startPage();
    // One wait for both outcomes: the overlay's module has loaded and the start-up's step after it ran.
    await import('./lib/perfHud');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(window.__perfHud !== undefined).toBe(shown);
  });
});
