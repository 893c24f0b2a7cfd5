import { configure } from '@testing-library/react';
import { vi } from 'vitest';

// Tests wait on conditions. The bound only ends a wait that hangs: on a shared, loaded machine a
// condition that holds in milliseconds on a quiet one can take seconds, so the library's default
// of one second would fail a sound test.
export const CONDITION_BOUND_MS = 60_000;

configure({ asyncUtilTimeout: CONDITION_BOUND_MS });

/** Retries the assertion until it passes, within the bound. */
export function eventually<T>(assertion: () => T | Promise<T>): Promise<T> {
  return vi.waitFor(assertion, { timeout: CONDITION_BOUND_MS, interval: 20 });
}
