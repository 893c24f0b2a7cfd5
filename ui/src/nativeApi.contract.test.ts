import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBrowserApiMock } from './browserApiMock';
import { patchNativeApi } from './nativeApi';
import { readCommandTable, type ArgumentKey } from './test/backendCommandTable';
import { bridgeCallMembers, bridgeCalls, bridgeMembersWithoutCommand } from './test/bridgeCalls';
import { installFakeGuiHostIpc } from './test/fakeGuiHostIpc';
import type { VantrelApi } from './types/api';

// The bridge as the app installs it: with the update service.
const appModules = { updater: () => import('./services/updater'), installAiRuntime: null };

// Bridge commands of features whose backend has not landed; each leaves this list when it does.
const NOT_YET_IN_BACKEND = new Set<string>([
]);

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Members whose function the bridge put in place of the preview surface's. */
function bridgeMembers(): string[] {
  delete (window as Partial<Window>).api;
  installBrowserApiMock();
  const preview = new Map<string, unknown>();
  const members = (api: VantrelApi) =>
    Object.entries(api).flatMap(([group, value]) =>
      typeof value === 'function'
        ? [[group, value] as const]
        : Object.entries(value as object).map(([name, fn]) => [`${group}.${name}`, fn] as const),
    );
  for (const [name, fn] of members(window.api)) preview.set(name, fn);
  patchNativeApi(appModules);
  return members(window.api)
    .filter(([name, fn]) => preview.get(name) !== fn)
    .map(([name]) => name)
    .sort();
}

describe('bridge commands against the backend dispatcher', () => {
  const table = readCommandTable();
  let fake: ReturnType<typeof installFakeGuiHostIpc>;

  beforeEach(() => {
    fake = installFakeGuiHostIpc();
  });
  afterEach(() => fake.uninstall());

  it('every backend command declares its parameters at its registration', () => {
    const undeclared = [...table].filter(([, params]) => params === null).map(([name]) => name);
    expect(undeclared, `registered without their parameters (name them at the add_sync / add_async call): ${undeclared.join(', ')}`).toEqual([]);
  });

  it('covers every member the bridge puts in place', () => {
    expect(bridgeMembers()).toEqual([...new Set([...bridgeCallMembers(), ...bridgeMembersWithoutCommand])].sort());
  });

  it.each(bridgeCalls.filter((c) => !c.command.startsWith('plugin:')))('$member: $command', async ({ call, sent }) => {
    delete (window as Partial<Window>).api;
    installBrowserApiMock();
    patchNativeApi(appModules);
    await call(window.api);
    expect(fake.calls).toHaveLength(sent.length);
    const unknown: string[] = [];
    const missing: string[] = [];
    for (const { command, args } of fake.calls) {
      const backend = table.get(command);
      if (NOT_YET_IN_BACKEND.has(command)) {
        expect(backend, `${command} is in the backend now: take it off the list`).toBeUndefined();
        continue;
      }
      expect(backend, `the dispatcher has no ${command}`).toBeDefined();
      expect(backend, `${command} is registered without its parameters: name them at its add_sync / add_async call`).not.toBeNull();
      if (!backend || !isObject(args)) continue;

      const compare = (given: Record<string, unknown>, read: Map<string, ArgumentKey>, prefix: string) => {
        for (const key of Object.keys(given)) if (!read.has(key)) unknown.push(prefix + key);
        for (const [key, { required }] of read) if (required && given[key] === undefined) missing.push(prefix + key);
      };
      compare(args, backend, `${command}: `);
      for (const [key, { fields }] of backend) {
        const nested = args[key];
        if (fields && isObject(nested)) compare(nested, fields, `${command}: ${key}.`);
      }
    }
    expect({ unknown, missing }).toEqual({ unknown: [], missing: [] });
  });
});
