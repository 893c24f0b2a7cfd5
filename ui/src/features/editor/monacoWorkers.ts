import EditorWorker from 'monaco-editor/editor/editor.worker?worker';
import CssWorker from 'monaco-editor/language/css/css.worker?worker';
import HtmlWorker from 'monaco-editor/language/html/html.worker?worker';
import JsonWorker from 'monaco-editor/language/json/json.worker?worker';
import TsWorker from 'monaco-editor/language/typescript/ts.worker?worker';
import { workerKindForLabel, type WorkerKind } from './workerRouting';

// The worker scripts are bundled with the UI and served from our own scheme.
const WORKERS: Record<WorkerKind, new () => Worker> = {
  json: JsonWorker,
  css: CssWorker,
  html: HtmlWorker,
  typescript: TsWorker,
  editor: EditorWorker,
};

/** Routes each of Monaco's worker labels to its bundled worker script. */
export function installWorkerRouter(): void {
  self.MonacoEnvironment = {
    getWorker: (_moduleId: string, label: string) => new WORKERS[workerKindForLabel(label)](),
  };
}
