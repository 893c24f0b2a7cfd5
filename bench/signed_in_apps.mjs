// The workspace opens only for a signed-in user: a benchmark that works in it signs each window
// in with a fresh account on one account service on loopback, as the end-to-end tests do.
import { launchApp } from "../tests/e2e/harness.mjs";
import { signInForTests, startAccountService } from "../tests/e2e/account_service.mjs";

export function signedInApps() {
  let service = null;
  return {
    async launch(options) {
      const app = await launchApp(options);
      try {
        service ??= startAccountService();
        await signInForTests(app, await service);
      } catch (error) {
        await app.quit();
        throw error;
      }
      return app;
    },
    async stop() {
      await (await service?.catch(() => null))?.stop();
    },
  };
}
