// One cell of a Jupyter notebook (a JSON file with a `cells` list) replaced, inserted or deleted.
type Cell = Record<string, unknown> & { cell_type?: unknown; id?: unknown };
export type Notebook = Record<string, unknown> & { cells?: Cell[] };

const text = (value: unknown) => (typeof value === 'string' ? value : undefined);
const firstOf = (input: Record<string, unknown>, keys: readonly string[]) => keys.map((key) => input[key]).find((value) => value !== undefined && value !== null);

export const notebookPathOf = (input: Record<string, unknown>) => (text(input.path) || text(input.file_path) || text(input.notebook_path) || '').trim();

/** Lines each ending in a newline except the last, as notebooks keep their sources. */
function sourceLines(source: string): string[] {
  const lines = source.replace(/\r\n/g, '\n').split('\n');
  return lines.map((line, index) => (index < lines.length - 1 ? `${line}\n` : line));
}

function targetIndex(cells: readonly Cell[], input: Record<string, unknown>): number | null {
  const id = firstOf(input, ['cell_id', 'cellId']);
  if (id !== undefined) {
    const found = cells.findIndex((cell) => cell.id === id);
    if (found >= 0) return found;
  }
  const number = Number(firstOf(input, ['cell_number', 'cell_index', 'cellIndex']));
  if (Number.isFinite(number)) return Math.max(0, Math.trunc(number) - 1);
  return cells.length > 0 ? 0 : null;
}

function newCell(cellType: string, source: string[]): Cell {
  return cellType === 'code' ? { cell_type: cellType, metadata: {}, source, execution_count: null, outputs: [] } : { cell_type: cellType, metadata: {}, source };
}

/** The edited notebook, or the error text of the edit. */
export function editNotebook(notebook: Notebook, input: Record<string, unknown>, path: string): Notebook | string {
  const cells = Array.isArray(notebook.cells) ? [...notebook.cells] : [];
  const index = targetIndex(cells, input);
  if (index !== null && index >= cells.length) return `Error: notebook cell index out of range for ${path}`;
  const operation = (text(input.edit_mode) ?? text(input.operation) ?? 'replace').toLowerCase();
  const source = sourceLines(text(input.new_source) ?? text(input.source) ?? text(input.content) ?? '');
  const cellType = text(input.cell_type) ?? 'code';
  switch (operation) {
    case 'delete':
      if (index === null) return 'Error: cannot delete notebook cell because no target cell was found.';
      cells.splice(index, 1);
      break;
    case 'insert':
    case 'insert_after':
      cells.splice(index === null ? cells.length : index + 1, 0, newCell(cellType, source));
      break;
    case 'insert_before':
      cells.splice(index ?? 0, 0, newCell(cellType, source));
      break;
    default: {
      if (index === null) return 'Error: cannot replace notebook cell because no target cell was found.';
      const old = cells[index];
      const type = text(old.cell_type) ?? cellType;
      cells[index] = type === 'code' ? { ...old, cell_type: type, source, execution_count: null, outputs: Array.isArray(old.outputs) ? old.outputs : [] } : { ...old, cell_type: type, source };
    }
  }
  return { ...notebook, cells };
}
