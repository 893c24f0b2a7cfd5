import type { Unsubscribe } from './api';

/** Takes a chunk of output; a returned promise holds the next chunk back until it settles. */
export type TerminalOutputListener = (chunk: string) => void | Promise<void>;

/**
 * What a terminal widget shows and types into: the user's own shell session, or a mirror of
 * someone else's.
 */
export interface TerminalSource {
  /** Keys, pastes and replies of the terminal. */
  write(data: string): void;
  /** The grid's new size, sent while the source is live. */
  resize(cols: number, rows: number, width: number, height: number): void;
  /** What the source already holds, then its output from now on. */
  output(listener: TerminalOutputListener): Unsubscribe;
  /** Called when the source ends. */
  closed(callback: () => void): Unsubscribe;
}
