import { INITIAL, Registry, type IGrammar, type StateStack } from 'vscode-textmate';
import { createOnigScanner, createOnigString, loadWASM } from 'vscode-oniguruma';
import onigWasmUrl from 'vscode-oniguruma/release/onig.wasm?url';
import javascriptGrammarUrl from 'tm-grammars/grammars/javascript.json?url';
import jsxGrammarUrl from 'tm-grammars/grammars/jsx.json?url';
import typescriptGrammarUrl from 'tm-grammars/grammars/typescript.json?url';
import tsxGrammarUrl from 'tm-grammars/grammars/tsx.json?url';
import type { MonacoApi } from './monacoSetup';

/** The editor languages that the four shipped grammars colour, by their grammar's scope. */
export const GRAMMAR_SCOPE_BY_LANGUAGE: Readonly<Record<string, string>> = {
  javascript: 'source.js',
  javascriptreact: 'source.js.jsx',
  typescript: 'source.ts',
  typescriptreact: 'source.tsx',
};

const GRAMMAR_URL_BY_SCOPE: Readonly<Record<string, string>> = {
  'source.js': javascriptGrammarUrl,
  'source.js.jsx': jsxGrammarUrl,
  'source.ts': typescriptGrammarUrl,
  'source.tsx': tsxGrammarUrl,
};

async function fetchBytes(url: string): Promise<Response> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response;
}

let registry: Promise<Registry> | null = null;

function grammarRegistry(): Promise<Registry> {
  registry ??= (async () => {
    await loadWASM(await (await fetchBytes(onigWasmUrl)).arrayBuffer());
    return new Registry({
      onigLib: Promise.resolve({ createOnigScanner, createOnigString }),
      loadGrammar: async (scope) => {
        const url = GRAMMAR_URL_BY_SCOPE[scope];
        if (!url) throw new Error(`Missing grammar for scope ${scope}`);
        return (await fetchBytes(url)).json();
      },
    });
  })();
  return registry;
}

class GrammarState {
  constructor(readonly stack: StateStack) {}
  clone(): GrammarState {
    return new GrammarState(this.stack.clone());
  }
  equals(other: GrammarState): boolean {
    return other instanceof GrammarState && other.stack.equals(this.stack);
  }
}

// Monaco's theme rules match a token by its leading scope words ("keyword", "string" ...),
// so the innermost scope of each TextMate token serves as the token's name.
function tokensProvider(grammar: IGrammar) {
  return {
    getInitialState: () => new GrammarState(INITIAL),
    tokenize(line: string, state: GrammarState) {
      const result = grammar.tokenizeLine(line, state.stack);
      return {
        endState: new GrammarState(result.ruleStack),
        tokens: result.tokens.map((token) => ({ startIndex: token.startIndex, scopes: token.scopes[token.scopes.length - 1] })),
      };
    },
  };
}

let attached: Promise<void> | null = null;

/** Colours the four script languages with their TextMate grammars; Monaco's own colouring stays on failure. */
export function attachEditorEnhancements(monaco: MonacoApi): Promise<void> {
  attached ??= (async () => {
    const grammars = await grammarRegistry();
    for (const [language, scope] of Object.entries(GRAMMAR_SCOPE_BY_LANGUAGE)) {
      const grammar = await grammars.loadGrammar(scope);
      if (grammar) monaco.languages.setTokensProvider(language, tokensProvider(grammar));
    }
  })().catch(() => undefined);
  return attached;
}
