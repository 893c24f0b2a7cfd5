import { describe, expect, it } from 'vitest';
import { assistantLooksPremature } from './prematureStop';

describe('assistantLooksPremature', () => {
  it.each([
    ['', true],
    ['   ', true],
    ['The change is implemented and verified.', false],
    ['Done.', false],
    ['I could not reach the host.', false],
    ["I couldn't find the file, so I'll stop.", false],
    ['Cannot proceed without root.', false],
    ['The build FAILED on step 3', false],
    ['There was an error in the config; I will look at it', false],
    ['Here is what I found:', true],
    ['Checking the logs...', true],
    ["I'll now run the tests.", true],
    ['Ill run the tests next', true],
    ['I will restart nginx', true],
    ['Let me check the service.', true],
    ["I'm going to edit the file", true],
    ['im going to edit the file', true],
    ['I am going to edit the file', true],
    ['I need to look at the logs', true],
    ['I should run the linter', true],
    ['Next, I look at the unit file', true],
    ['Next I look at the unit file', true],
    ['Now I will read it', true],
    ['The service runs on port 8080.', false],
    // whole words only: "undone" holds "done", "errors" holds "error", "fill" holds "ill"
    ['I will check what is undone', true],
    ['I will read the errors log', true],
    ['Fill the form, the tests pass.', false],
    ['Unfinished business; let me go on', true],
  ])('%j → %s', (text, premature) => {
    expect(assistantLooksPremature(text)).toBe(premature);
  });
});
