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
      // Required for the format; with no exports it names nothing on the page.
      name: 'vantrelBootstrap',
      fileName: () => 'ipc-bootstrap.js',
    },
  },
});
