import { defineConfig } from 'vite';

// The script of the plugins' sandboxed frames: one classic script, written beside the UI's
// build output with the frame page (public/plugin-frame.html) that loads it.
export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: false,
    copyPublicDir: false,
    lib: {
      entry: 'src/features/plugins/frame/main.ts',
      formats: ['iife'],
      // Required for the format; with no exports it names nothing in the frame.
      name: 'vantrelPluginFrame',
      fileName: () => 'plugin-frame.js',
    },
  },
});
