import { defineConfig } from 'vite';

// The page bootstrap the native shell injects: one classic script without imports or exports,
// written beside the UI's build output so that it is embedded with it.
export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: false,
    copyPublicDir: false,
    minify: false,
    lib: {
      entry: 'src/bootstrap/main.ts',
      formats: ['iife'],
      fileName: () => 'ipc-bootstrap.js',
    },
  },
});
