// This machine as the host of the assistant's tools in tests: each exec runs in a real shell.
import { spawnSync } from 'node:child_process';
import type { ExecResult } from '../types/api';

export function runInLocalShell(command: string, env: Record<string, string>, input?: string): ExecResult {
  const ran = spawnSync('/bin/sh', ['-c', command], { encoding: 'utf8', env, ...(input === undefined ? {} : { input }) });
  return { stdout: ran.stdout, stderr: ran.stderr, code: ran.status ?? 1 };
}
