// What the collaboration benchmarks share: two windows of their own (the host's on top, as the
// sharer's own would be) on a display of their own, the real account service, and the figures.
import { launchApp, makeProfile, startDisplay } from "../../tests/e2e/harness.mjs";
import { startAccountService } from "../../tests/e2e/account_service.mjs";

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))];

export function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${percentile(sorted, 50).toFixed(2)} ms, p99 ${percentile(sorted, 99).toFixed(2)} ms`;
}

// Runs `body({ host, guest, service, profiles })`, then stops all it started; a failure sets the exit code.
export function runWithTwoWindows(body) {
  const main = async () => {
    const service = await startAccountService();
    const display = await startDisplay();
    const profiles = [makeProfile(), makeProfile()];
    const guest = await launchApp({ display: display.display, profile: profiles[1] });
    const host = await launchApp({ display: display.display, profile: profiles[0] });
    try {
      await body({ host, guest, service, profiles });
      console.log("(the machine is shared with other builds and tests: figures are noisy)");
    } finally {
      await host.quit();
      await guest.quit();
      for (const profile of profiles) profile.remove();
      await display.stop();
      service.stop();
    }
  };
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}
