/**
 * Names a step of the page's start on the performance timeline ("vantrel:<step>"), so that the
 * start-up benchmark can tell where a start spends its time. A timeline that refuses the mark
 * costs the start nothing.
 */
export function markStartup(step: string): void {
  try {
    performance.mark(`vantrel:${step}`);
  } catch {
    // No timeline: nothing to note.
  }
}
