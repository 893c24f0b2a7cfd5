// The model's search over the tool names it may call.
export const SEARCHABLE_TOOL_NAMES = [
  'Bash', 'Read', 'Write', 'Edit', 'Glob', 'Grep', 'TodoWrite', 'WebSearch', 'WebFetch', 'AskUserQuestion', 'Agent', 'MCP',
  'TaskCreate', 'TaskList', 'TaskGet', 'TaskUpdate', 'TaskOutput', 'TaskStop', 'Sleep',
  'ListMcpResources', 'ListMcpResourcesTool', 'ReadMcpResource', 'ReadMcpResourceTool',
] as const;

const DEFAULT_RESULTS = 5;
const MOST_RESULTS = 20;

const noMatch = (query: string) => `No tools matched "${query}".`;

function resultCount(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULT_RESULTS;
  return Math.min(MOST_RESULTS, Math.max(1, Math.trunc(value)));
}

function score(name: string, query: string, terms: readonly string[]): number {
  const lower = name.toLowerCase();
  let total = (lower === query ? 100 : 0) + (lower.includes(query) ? 25 : 0);
  for (const term of terms) total += lower === term ? 30 : lower.includes(term) ? 10 : 0;
  return total;
}

export function searchToolNames(rawQuery: unknown, maxResults?: unknown): string {
  const query = (typeof rawQuery === 'string' ? rawQuery : '').trim().toLowerCase();
  if (query === '') return 'Error: query is required.';
  if (query.startsWith('select:')) {
    const wanted = query.slice('select:'.length).trim();
    return SEARCHABLE_TOOL_NAMES.find((name) => name.toLowerCase() === wanted) ?? noMatch(wanted);
  }
  const terms = query.split(/\s+/).filter(Boolean);
  const found = SEARCHABLE_TOOL_NAMES.map((name) => ({ name, score: score(name, query, terms) }))
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score || a.name.localeCompare(b.name))
    .slice(0, resultCount(maxResults));
  return found.length > 0 ? found.map((entry) => entry.name).join('\n') : noMatch(query);
}
