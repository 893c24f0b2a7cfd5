export const PUSH_DELAY_MS = 3500;

export interface AutoPushSteps {
  isSignedIn: () => Promise<boolean>;
  push: () => Promise<unknown>;
}

/**
 * The delayed push: each change restarts one timer, so a burst gives one push after the last
 * change. Nothing is pushed before the window's first pull has finished; a timer that fires
 * while a push is in flight leaves a flag, and that push is followed by one more.
 */
export class AutoPushScheduler {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private initialPullDone = false;
  // The push in flight, with the one more it may owe.
  private running: Promise<void> | null = null;
  private dirtyAgain = false;
  private stopped = false;

  constructor(private readonly steps: AutoPushSteps) {}

  markInitialPullDone(): void {
    this.initialPullDone = true;
  }

  changed = (): void => {
    if (this.stopped) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => void this.fire(), PUSH_DELAY_MS);
  };

  /**
   * Pushes now what waits for its timer, or waits for the push in flight (and the one more it
   * owes): the window is closing. Nothing goes before the window's first pull has finished.
   */
  async flush(): Promise<void> {
    if (this.stopped || !this.initialPullDone) return;
    const due = this.timer !== null;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.running) {
      if (due) this.dirtyAgain = true;
      await this.running;
    } else if (due) {
      await this.fire();
    }
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async fire(): Promise<void> {
    this.timer = null;
    if (this.running) {
      this.dirtyAgain = true;
      return;
    }
    if (!this.initialPullDone) {
      this.changed();
      return;
    }
    this.running = this.pushWhileDirty().finally(() => {
      this.running = null;
    });
    await this.running;
  }

  private async pushWhileDirty(): Promise<void> {
    do {
      this.dirtyAgain = false;
      if (await this.steps.isSignedIn().catch(() => false)) await this.steps.push().catch(() => undefined);
    } while (this.dirtyAgain && !this.stopped);
  }
}
