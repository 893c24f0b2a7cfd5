// A guest's mirror as a terminal source: the host's output from the store's buffer; keys go
// back only while the guest may type, and the terminal's own replies and size never do.
import type { TerminalSource } from '../../types/terminalSource';
import type { MirrorSubscriber } from './guestMirrors';
import { isTerminalReply } from './terminalReplies';

export interface RelaySourceDeps {
  subscribe(stream: string, callback: MirrorSubscriber): () => void;
  mayType(): boolean;
  sendInput(stream: string, data: string): void;
  /** The host's grid, once known; the mirror takes it once before its first chunk. */
  hostGrid(stream: string): { cols: number; rows: number } | undefined;
  resizeGrid(cols: number, rows: number): void;
}

export function relaySource(stream: string, deps: RelaySourceDeps): TerminalSource {
  return {
    write: (data) => {
      if (!isTerminalReply(data) && deps.mayType()) deps.sendInput(stream, data);
    },
    // The guest's window is not the host's: its size stays here.
    resize: () => undefined,
    output: (listener) => {
      let sized = false;
      return deps.subscribe(stream, (chunk) => {
        const grid = sized ? undefined : deps.hostGrid(stream);
        if (grid) {
          sized = true;
          deps.resizeGrid(grid.cols, grid.rows);
        }
        void listener(chunk);
      });
    },
    closed: () => () => undefined,
  };
}
