import type * as Monaco from 'monaco-editor';

export type MonacoApi = typeof Monaco;

export const EDITOR_THEME = 'vantrel-monaco';

/** The options of every editor view. */
export const EDITOR_OPTIONS: Monaco.editor.IStandaloneEditorConstructionOptions = {
  minimap: { enabled: false },
  fontSize: 14,
  fontFamily: "'JetBrains Mono', monospace",
  wordWrap: 'on',
  smoothScrolling: true,
  automaticLayout: true,
  scrollBeyondLastLine: false,
  stickyScroll: { enabled: true },
  bracketPairColorization: { enabled: true },
  padding: { top: 14, bottom: 18 },
  theme: EDITOR_THEME,
};

function defineTheme(monaco: MonacoApi): void {
  monaco.editor.defineTheme(EDITOR_THEME, {
    base: 'vs-dark',
    inherit: true,
    rules: [],
    colors: {
      'editor.background': '#090a0c',
      'editorLineNumber.foreground': '#555555',
      'editorLineNumber.activeForeground': '#38d9ec',
      'editorCursor.foreground': '#38d9ec',
      'editor.selectionBackground': '#1f4c52',
      'editor.lineHighlightBorder': '#00000000',
      'editor.lineHighlightBackground': '#0f2023',
      'editorStickyScroll.background': '#0d0f12',
      'editorSuggestWidget.background': '#111214',
      'editorSuggestWidget.border': '#1f3338',
    },
  });
}

/** The compiler settings of the TypeScript and JavaScript language services. */
function configureTypeScriptDefaults(monaco: MonacoApi): void {
  const ts = monaco.typescript;
  // Monaco's enum stops at ES2020; the bundled compiler knows ES2022 by its number.
  const es2022 = 9 as Monaco.typescript.ScriptTarget;
  const options: Monaco.typescript.CompilerOptions = {
    allowJs: true,
    allowNonTsExtensions: true,
    target: es2022,
    module: ts.ModuleKind.ESNext,
    moduleResolution: ts.ModuleResolutionKind.NodeJs,
    jsx: ts.JsxEmit.ReactJSX,
    resolveJsonModule: true,
    esModuleInterop: true,
    allowSyntheticDefaultImports: true,
    strict: true,
    noEmit: true,
    isolatedModules: true,
    forceConsistentCasingInFileNames: true,
  };
  const diagnostics = { noSemanticValidation: false, noSyntaxValidation: false, noSuggestionDiagnostics: false };
  ts.typescriptDefaults.setCompilerOptions(options);
  ts.javascriptDefaults.setCompilerOptions({ ...options, checkJs: true });
  for (const defaults of [ts.typescriptDefaults, ts.javascriptDefaults]) {
    defaults.setDiagnosticsOptions(diagnostics);
    defaults.setEagerModelSync(true);
  }
}

let stack: Promise<MonacoApi> | null = null;

/**
 * Loads the bundled Monaco once per page, with its worker router, the two React languages, the
 * theme and the TypeScript settings. The editor views wait for it before they count as ready.
 */
export function initializeMonacoStack(): Promise<MonacoApi> {
  stack ??= (async () => {
    const { installWorkerRouter } = await import('./monacoWorkers');
    installWorkerRouter();
    const monaco = await import('monaco-editor');
    for (const id of ['javascriptreact', 'typescriptreact']) {
      if (!monaco.languages.getLanguages().some((language) => language.id === id)) monaco.languages.register({ id });
    }
    defineTheme(monaco);
    // Once: a change of these settings restarts the language workers.
    configureTypeScriptDefaults(monaco);
    return monaco;
  })();
  return stack;
}
