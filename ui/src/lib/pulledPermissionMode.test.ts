import { beforeEach, describe, expect, it, vi } from 'vitest';
import { clearPulledPermissionMode, notePulledPermissionMode, PULLED_PERMISSION_MODE_EVENT, PULLED_PERMISSION_MODE_KEY, readPulledPermissionMode } from './pulledPermissionMode';

describe('the held pulled permission mode', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ['nothing held', null, null],
    ['a known mode', 'bypass_permissions', 'bypass_permissions'],
    ['unknown text', 'root', null],
    ['an empty text', '', null],
  ])('reads %s', (_name, stored, read) => {
    if (stored !== null) localStorage.setItem(PULLED_PERMISSION_MODE_KEY, stored);
    expect(readPulledPermissionMode()).toBe(read);
  });

  it('noting and clearing change the key and tell the page', () => {
    const heard = vi.fn();
    window.addEventListener(PULLED_PERMISSION_MODE_EVENT, heard);
    notePulledPermissionMode('bypass_permissions');
    expect(readPulledPermissionMode()).toBe('bypass_permissions');
    clearPulledPermissionMode();
    expect(localStorage.getItem(PULLED_PERMISSION_MODE_KEY)).toBeNull();
    window.removeEventListener(PULLED_PERMISSION_MODE_EVENT, heard);
    expect(heard).toHaveBeenCalledTimes(2);
  });
});
