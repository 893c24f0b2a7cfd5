// Files read before a compaction go back in after it, so that the model need not read them again.
export interface ReinjectedFile {
  path: string;
  content: string;
}

export interface ReinjectLimits {
  files: number;
  perFileChars: number;
  totalChars: number;
  /** Follows a newline after a content cut to `perFileChars`. */
  truncatedMarker: string;
}

export const API_LAYER_FILE_LIMITS: ReinjectLimits = { files: 5, perFileChars: 20000, totalChars: 200000, truncatedMarker: '[truncated]' };
export const DISPLAY_LAYER_FILE_LIMITS: ReinjectLimits = {
  files: 5,
  perFileChars: 15000,
  totalChars: 150000,
  truncatedMarker: '[truncated — file exceeded per-file token limit]',
};

/** From reads in order, the latest read of each path, newest first, within the limits. */
export function pickReinjectedFiles(reads: readonly ReinjectedFile[], limits: ReinjectLimits): ReinjectedFile[] {
  const latest = new Map<string, string>();
  for (const read of reads) {
    latest.delete(read.path);
    latest.set(read.path, read.content);
  }
  const picked: ReinjectedFile[] = [];
  let total = 0;
  for (const [path, content] of [...latest].reverse().slice(0, limits.files)) {
    const cut = content.length > limits.perFileChars ? `${content.slice(0, limits.perFileChars)}\n${limits.truncatedMarker}` : content;
    if (total + cut.length > limits.totalChars) break;
    total += cut.length;
    picked.push({ path, content: cut });
  }
  return picked;
}

/** The section that follows a summary; empty without files. */
export function reinjectedFilesSection(files: readonly ReinjectedFile[]): string {
  if (files.length === 0) return '';
  const blocks = files.map((file) => `### ${file.path}\n\`\`\`\n${file.content}\n\`\`\``);
  return `\n\n---\nRecently accessed files (re-injected post-compaction):\n\n${blocks.join('\n\n')}`;
}
