import { describe, expect, it } from 'vitest';
import { offeredPulledMode } from './pulledModeOffer';

describe('offeredPulledMode', () => {
  it.each([
    ['nothing held', null, 'default', null],
    ['a raise is offered', 'bypass_permissions', 'default', 'bypass_permissions'],
    ['a raise over accept edits is offered', 'bypass_permissions', 'accept_edits', 'bypass_permissions'],
    ['the mode already in use is not', 'bypass_permissions', 'bypass_permissions', null],
  ] as const)('%s', (_name, pulled, current, offered) => {
    expect(offeredPulledMode(pulled, current)).toBe(offered);
  });
});
