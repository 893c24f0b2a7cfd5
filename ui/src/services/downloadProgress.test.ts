import { describe, expect, it } from 'vitest';
import { DOWNLOAD_NOT_STARTED, nextDownloadProgress } from './downloadProgress';

const started = (contentLength: number | null) => ({ event: 'Started', data: { contentLength } });
const chunk = (chunkLength: number) => ({ event: 'Progress', data: { chunkLength } });
const finished = { event: 'Finished' };

/** The percentages a run of events reports, in order. */
function reported(events: unknown[]): number[] {
  let state = DOWNLOAD_NOT_STARTED;
  const out: number[] = [];
  for (const event of events) {
    const step = nextDownloadProgress(state, event);
    state = step.state;
    if (step.percent !== null) out.push(step.percent);
  }
  return out;
}

describe('nextDownloadProgress', () => {
  it.each<[string, unknown[], number[]]>([
    ['a known length, in chunks', [started(1000), chunk(250), chunk(250), chunk(500), finished], [0, 25, 50, 100]],
    ['small chunks report each figure once', [started(1000), chunk(1), chunk(1), chunk(8), finished], [0, 1, 100]],
    ['more bytes than announced stay at 100', [started(100), chunk(150), finished], [0, 100]],
    ['an unknown length shows only the end', [started(null), chunk(500), chunk(500), finished], [100]],
    ['a zero length counts as unknown', [started(0), chunk(10), finished], [100]],
    ['unknown or malformed events change nothing', [started(100), 'Progress', { event: 'Progress' }, { event: 'Other' }, null, chunk(50)], [0, 50]],
  ])('%s', (_name, events, percents) => {
    expect(reported(events)).toEqual(percents);
  });
});
