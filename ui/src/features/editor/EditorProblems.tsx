import { useEffect, useState } from 'react';
import { editorModelUri } from './editorPaths';
import type { MonacoApi } from './monacoSetup';
import { problemList, type ProblemItem, type ProblemSeverity } from './problems';

const ICON: Record<ProblemSeverity, string> = { error: '⨯', warning: '⚠', info: 'ℹ' };

interface EditorProblemsProps {
  monaco: MonacoApi;
  paneId: string;
  path: string;
  onPick(item: ProblemItem): void;
}

/** The focused model's markers below the views. */
export function EditorProblems({ monaco, paneId, path, onPick }: EditorProblemsProps) {
  const [list, setList] = useState(() => problemList([]));

  useEffect(() => {
    const uri = monaco.Uri.parse(editorModelUri(paneId, path));
    const refresh = () => setList(problemList(monaco.editor.getModelMarkers({ resource: uri })));
    refresh();
    const changed = monaco.editor.onDidChangeMarkers((uris) => {
      if (uris.some((u) => u.toString() === uri.toString())) refresh();
    });
    return () => changed.dispose();
  }, [monaco, paneId, path]);

  const severities = (['error', 'warning', 'info'] as const).filter((severity) => list.counts[severity] > 0);
  return (
    <div className="editor-problems" aria-label="Problems">
      <div className="editor-problems__title">
        Problems
        {severities.map((severity) => (
          <span key={severity} className={`editor-problems__pill editor-problems__pill--${severity}`}>
            {list.counts[severity]}
          </span>
        ))}
      </div>
      {list.items.length === 0 ? (
        <div className="editor-problems__empty">No issues</div>
      ) : (
        <div className="editor-problems__list">
          {list.items.map((item, index) => (
            <button
              key={index}
              type="button"
              className={`editor-problems__item editor-problems__item--${item.severity}`}
              onClick={() => onPick(item)}
            >
              <span className="editor-problems__icon" aria-hidden="true">
                {ICON[item.severity]}
              </span>
              <span className="editor-problems__where">
                {item.severity} · L{item.lineNumber}:{item.startColumn}
              </span>
              <span className="editor-problems__message">{item.message}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
