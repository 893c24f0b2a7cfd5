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
    if (this.encoder) return Math.max(1, this.encodedLength(this.encoder, trimmed));
    return estimateTokenCountFallback(trimmed);
  }

  // The head of the last text counted, cut where a line break meets a non-blank character: the
  // encoding's pieces never reach across such a place, so a text that starts with the head
  // (a reply growing while it streams) is counted from there instead of from its start.
  private head: { text: string; tokens: number } | null = null;

  private encodedLength(encoder: Tiktoken, text: string): number {
    // Special-token text in a conversation is plain text to us: counted, never refused.
    const length = (part: string) => (part === '' ? 0 : encoder.encode(part, [], []).length);
    const known = this.head !== null && text.length > this.head.text.length && text.startsWith(this.head.text) && !/\s/.test(text[this.head.text.length]) ? this.head : { text: '', tokens: 0 };
    const cut = lastPieceBoundary(text, known.text.length);
    const head = cut === known.text.length ? known : { text: text.slice(0, cut), tokens: known.tokens + length(text.slice(known.text.length, cut)) };
    // A short text between (the composer's draft) leaves the reply's head for its next count.
    if (head.text !== '') this.head = head;
    return head.tokens + length(text.slice(cut));
  }
}

/** The last place after `from` where a line break is followed by a non-blank character, else `from`. */
function lastPieceBoundary(text: string, from: number): number {
  for (let at = text.lastIndexOf('\n', text.length - 2); at >= from && at >= 0; at = at > 0 ? text.lastIndexOf('\n', at - 1) : -1) {
    if (at + 1 > from && !/\s/.test(text[at + 1])) return at + 1;
  }
  return from;
}

export const tokenCounter = new TokenCounter();

export const warmupTokenEncoder = () => tokenCounter.warmup();

export const estimateTokenCount = (text: string) => tokenCounter.count(text);
