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
  private pushing = false;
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

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private async fire(): Promise<void> {
    this.timer = null;
    if (this.pushing) {
      this.dirtyAgain = true;
      return;
    }
    if (!this.initialPullDone) {
      this.changed();
      return;
    }
    this.pushing = true;
    try {
      if (await this.steps.isSignedIn().catch(() => false)) await this.steps.push().catch(() => undefined);
    } finally {
      this.pushing = false;
    }
    if (this.dirtyAgain && !this.stopped) {
      this.dirtyAgain = false;
      await this.fire();
    }
  }
}
