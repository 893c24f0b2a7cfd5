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
    restoreMocks: true,
    // The machine is shared: a jsdom test that mounts a terminal can take seconds under load.
    testTimeout: 20000,
  },
});
