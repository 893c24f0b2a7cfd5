// Hands the backend's command table, as its test build prints it, to the contract test of the
// page bridge. A missing or failing tool is handed on as text, so that only that test fails,
// saying why.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import type { TestProject } from 'vitest/node';

export default function setup(project: TestProject) {
  const buildDir = process.env.VANTREL_BUILD_DIR ?? fileURLToPath(new URL('../build/release', import.meta.url));
  const tool = `${buildDir}/backend/vantrel-command-table`;
  try {
    project.provide('backendCommandTable', { printed: execFileSync(tool, { encoding: 'utf8' }) });
  } catch (error) {
    const reason = error instanceof Error ? error.message : String(error);
    project.provide('backendCommandTable', {
      error: `the backend's command table could not be read from ${tool} (build it with scripts/build): ${reason}`,
    });
  }
}
