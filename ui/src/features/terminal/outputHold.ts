/**
 * Counts output handed to the terminal's parser and not yet parsed. Past the high water every
 * further chunk gets the one promise that holds the shell's channel back until the parser is
 * down to the low water: the page takes several pushes of a channel at once, so holding only
 * the first would let the others pile up in the parser, which drops data past its own limit.
 */
export class OutputHold {
  private pending = 0;
  private held: Promise<void> | null = null;
  private release: (() => void) | null = null;

  constructor(
    private highWater: number,
    private lowWater: number,
  ) {}

  /** New marks for what follows; a hold under way ends at the new low water. */
  setWaters(highWater: number, lowWater: number): void {
    this.highWater = highWater;
    this.lowWater = lowWater;
  }

  /** A chunk of `length` goes to the parser; a returned promise holds the next one back. */
  added(length: number): Promise<void> | undefined {
    this.pending += length;
    if (this.pending <= this.highWater && !this.held) return undefined;
    this.held ??= new Promise<void>((resolve) => (this.release = resolve));
    return this.held;
  }

  /** The parser is done with a chunk of `length`. */
  parsed(length: number): void {
    this.pending -= length;
    if (this.held && this.pending <= this.lowWater) this.letGo();
  }

  /** Lets held output go at once (the view is going away). */
  letGo(): void {
    const release = this.release;
    this.held = null;
    this.release = null;
    release?.();
  }
}
