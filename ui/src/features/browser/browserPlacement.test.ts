import { afterEach, describe, expect, it } from 'vitest';
import { isInInactiveTab, placementInputs, placementSignature, shouldShowView, type PlacementInputs } from './browserPlacement';

const shown: PlacementInputs = {
  rect: { left: 10, top: 20, width: 300, height: 200 },
  inInactiveTab: false,
  paneDragged: false,
  dragPressed: false,
  somethingAbove: false,
};

describe('shouldShowView', () => {
  it.each<[string, Partial<PlacementInputs>, boolean]>([
    ['a laid-out viewport of the active tab', {}, true],
    ['an inactive tab', { inInactiveTab: true }, false],
    ['a collapsed split (zero height)', { rect: { left: 0, top: 0, width: 300, height: 0 } }, false],
    ['a width of 1', { rect: { left: 0, top: 0, width: 1, height: 200 } }, false],
    ['a pane being dragged', { paneDragged: true }, false],
    ['a pane-drag press', { dragPressed: true }, false],
    ['a dialog or menu above the page', { somethingAbove: true }, false],
  ])('%s', (_, change, visible) => {
    expect(shouldShowView({ ...shown, ...change })).toBe(visible);
  });
});

describe('placementSignature', () => {
  it('rounds the rectangle and names a hidden view', () => {
    expect(placementSignature({ left: 10.4, top: 20.6, width: 300.5, height: 199.49 }, true)).toBe('10|21|301|199');
    expect(placementSignature({ left: 10, top: 20, width: 300, height: 200 }, false)).toBe('hidden');
  });
});

describe('placement in the document', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('sees inactive tab containers at any depth, and only those', () => {
    document.body.innerHTML = `
      <div class="workspace-layer is-active"><div class="workspace-single-stack__pane"><div id="stacked"></div></div></div>
      <div class="workspace-layer is-active"><div class="workspace-single-stack__pane is-active"><div id="shown"></div></div></div>
      <div class="workspace-layer"><div id="layer"></div></div>`;
    expect(isInInactiveTab(document.getElementById('stacked')!)).toBe(true);
    expect(isInInactiveTab(document.getElementById('shown')!)).toBe(false);
    expect(isInInactiveTab(document.getElementById('layer')!)).toBe(true);
  });

  it.each(['modal-overlay', 'new-tab-picker', 'ui-confirm-overlay', 'tab-picker', 'workspace-tab-context-menu'])(
    'hides for a .%s anywhere in the document',
    (name) => {
      document.body.innerHTML = `<div id="viewport"></div><div class="${name}"></div>`;
      expect(placementInputs(document.getElementById('viewport')!, document, false, false).somethingAbove).toBe(true);
    },
  );
});
