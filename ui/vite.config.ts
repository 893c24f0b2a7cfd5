import { defineConfig } from 'vitest/config';

export default defineConfig({
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    rolldownOptions: {
      onwarn(warning, warn) {
        // Client-component markers of libraries mean nothing in a single-page bundle.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    globalSetup: ['./commandTable.globalSetup.ts'],
    setupFiles: ['./src/test/conditionBounds.ts'],
    restoreMocks: true,
    // Tests wait on conditions; these bounds only end one that hangs. The machine is shared, and
    // under load a jsdom test that mounts a terminal can take tens of seconds.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
