import type { PluginInstallResult } from '../../types/api';
import type { ToastTone } from '../../lib/uiFeedback';

export type PluginDropOutcome = 'installed' | 'updated' | 'upToDate' | 'failed';

/** What one dropped package came to: a result of the installer, or an exception. */
export type PluginDropResult = { fileName: string; result: PluginInstallResult } | { fileName: string; thrown: unknown };

export const PLUGIN_PACKAGE_EXTENSION = '.vtplugin';

export function isPluginPackageName(name: string): boolean {
  return name.toLowerCase().endsWith(PLUGIN_PACKAGE_EXTENSION);
}

export function outcomeOf(drop: PluginDropResult): PluginDropOutcome {
  if ('thrown' in drop || !drop.result.success) return 'failed';
  if (drop.result.alreadyUpToDate) return 'upToDate';
  if (drop.result.updated || drop.result.downgraded) return 'updated';
  return 'installed';
}

function singleFileMessage(fileName: string, result: PluginInstallResult): string {
  const name = fileName.replace(/\.vtplugin$/i, '');
  if (result.updated || result.downgraded) return `${name} updated`;
  if (result.alreadyUpToDate) return `${name} already up to date`;
  return `${name} installed`;
}

const COUNT_WORDS: [PluginDropOutcome, string][] = [
  ['installed', 'installed'],
  ['updated', 'updated'],
  ['upToDate', 'up to date'],
  ['failed', 'failed'],
];

/** The toast that reports a drop, or null when there is nothing to tell. */
export function pluginDropToast(drops: readonly PluginDropResult[]): { message: string; tone: ToastTone } | null {
  if (drops.length === 0) return null;
  if (drops.length === 1) {
    const drop = drops[0];
    // A single package that threw was already logged to the console.
    if ('thrown' in drop) return null;
    if (!drop.result.success) return { message: drop.result.error || 'Plugin installation failed', tone: 'error' };
    return { message: singleFileMessage(drop.fileName, drop.result), tone: 'info' };
  }
  const outcomes = drops.map(outcomeOf);
  const parts = COUNT_WORDS.map(([outcome, word]) => [outcomes.filter((o) => o === outcome).length, word] as const)
    .filter(([count]) => count > 0)
    .map(([count, word]) => `${count} ${word}`);
  return { message: `Plugins: ${parts.join(', ')}`, tone: outcomes.includes('failed') ? 'error' : 'info' };
}

/** True when the plugin runtime should look for new or changed plugins. */
export function dropChangedPlugins(drops: readonly PluginDropResult[]): boolean {
  return drops.some((drop) => {
    const outcome = outcomeOf(drop);
    return outcome === 'installed' || outcome === 'updated';
  });
}
