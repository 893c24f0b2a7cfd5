// The few Node modules that tests use to run real programs; the page itself never has them.
declare module 'node:child_process' {
  interface RunOptions {
    encoding: 'utf8';
    env: Record<string, string>;
    cwd?: string;
  }
  export function execFileSync(file: string, args: string[], options: RunOptions): string;
  export function spawnSync(file: string, args: string[], options: RunOptions): { status: number | null; stdout: string; stderr: string };
}

declare module 'node:fs' {
  export function mkdtempSync(prefix: string): string;
  export function writeFileSync(path: string, data: string, options?: { mode?: number }): void;
  export function rmSync(path: string, options?: { recursive?: boolean; force?: boolean }): void;
  export function mkdirSync(path: string, options?: { recursive?: boolean }): void;
  export function symlinkSync(target: string, path: string): void;
  export function existsSync(path: string): boolean;
  export function readFileSync(path: string, encoding: 'utf8'): string;
  export function statSync(path: string): { ino: number; mode: number; nlink: number; size: number };
  export function linkSync(existing: string, path: string): void;
  export function chmodSync(path: string, mode: number): void;
}

declare module 'node:os' {
  export function tmpdir(): string;
}

declare module 'node:path' {
  export function join(...parts: string[]): string;
}
