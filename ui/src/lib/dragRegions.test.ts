import { beforeEach, describe, expect, it } from 'vitest';
import { shouldDragWindow } from './dragRegions';

// Markings nested both ways: whichever lies nearer to the pressed element decides.
const nested = `
  <div class="workspace-tabs">
    <div role="button" id="control-in-strip">
      <span id="in-control">x</span>
      <div class="workspace-tabs__drag-strip" id="strip-in-control"><span id="in-inner-strip">y</span></div>
    </div>
  </div>
  <div class="window-controls" id="outer-controls">
    <div class="sidebar-header" id="header-in-controls">
      <span id="in-header">z</span>
      <a href="#" id="link-in-header">w</a>
    </div>
  </div>`;

describe('drag regions nested in controls', () => {
  beforeEach(() => {
    document.body.innerHTML = nested;
  });

  it.each([
    ['a control inside a strip', 'in-control', false],
    ['a strip inside that control', 'strip-in-control', true],
    ['text of the inner strip', 'in-inner-strip', true],
    ['a header inside the window controls', 'header-in-controls', true],
    ['text of that header', 'in-header', true],
    ['a link inside that header', 'link-in-header', false],
    ['the window controls themselves', 'outer-controls', false],
  ])('a press on %s drags: %s', (_case, id, drags) => {
    expect(shouldDragWindow(document.getElementById(id))).toBe(drags);
  });
});
