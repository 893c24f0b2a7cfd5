import { Tiktoken, type TiktokenBPE } from 'js-tiktoken/lite';

// The ranks are a chunk of our own assets, loaded on first need: never fetched from anywhere else.
const loadCl100kBase = async (): Promise<TiktokenBPE> => (await import('js-tiktoken/ranks/cl100k_base')).default;

const CODE_MARKER = /```|\.(?:ts|tsx|js|jsx|py|go|rs|c|cpp|java|swift|sh|rb|php|cs|kt)\b/;

/** Characters per token: 4, or 3 for text that looks like code. */
export function estimateTokenCountFallback(text: string): number {
  const perToken = CODE_MARKER.test(text) ? 3 : 4;
  return Math.max(1, Math.ceil(text.length / perToken));
}

/**
 * Counts tokens with the cl100k_base encoding once its ranks are loaded, and by the fallback
 * until then; a load that fails is not tried again. `generation` changes when the encoder
 * arrives, so counts kept from before can be told apart.
 */
export class TokenCounter {
  private encoder: Tiktoken | null = null;
  private loading: Promise<void> | null = null;
  private failed = false;
  generation = 0;

  constructor(private readonly loadRanks: () => Promise<TiktokenBPE> = loadCl100kBase) {}

  /** Loads the ranks once; resolves when the encoder is there or will never be. */
  warmup(): Promise<void> {
    this.loading ??= this.loadRanks().then(
      (ranks) => {
        this.encoder = new Tiktoken(ranks);
        this.generation++;
      },
      () => {
        this.failed = true;
      },
    );
    return this.loading;
  }

  get usesFallback(): boolean {
    return this.encoder === null;
  }

  get loadFailed(): boolean {
    return this.failed;
  }

  count(text: string): number {
    const trimmed = text.trim();
    if (trimmed === '') return 0;
    // Special-token text in a conversation is plain text to us: counted, never refused.
    if (this.encoder) return Math.max(1, this.encoder.encode(trimmed, [], []).length);
    return estimateTokenCountFallback(trimmed);
  }
}

export const tokenCounter = new TokenCounter();

export const warmupTokenEncoder = () => tokenCounter.warmup();

export const estimateTokenCount = (text: string) => tokenCounter.count(text);
