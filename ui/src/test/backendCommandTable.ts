/**
 * The backend's command table as its registry prints it (`vantrel-command-table`, handed over
 * by the Vitest global setup): every command by name with the parameters its registration
 * declares, and for a record its fields. A command registered without its parameters maps to
 * null.
 */
import { inject } from 'vitest';

declare module 'vitest' {
  export interface ProvidedContext {
    backendCommandTable: { printed: string } | { error: string };
  }
}

export interface ArgumentKey {
  required: boolean;
  /** Fields of the record decoded from this key, or null for a plain value or a channel. */
  fields: Map<string, ArgumentKey> | null;
}

export type CommandTable = Map<string, Map<string, ArgumentKey> | null>;

interface PrintedParam {
  key: string;
  required: boolean;
  fields?: PrintedParam[];
}

interface PrintedCommand {
  name: string;
  params: PrintedParam[] | null;
}

function keys(params: PrintedParam[]): Map<string, ArgumentKey> {
  return new Map(params.map((p) => [p.key, { required: p.required, fields: p.fields ? keys(p.fields) : null }]));
}

function parseCommandTable(printed: string): CommandTable {
  const commands = JSON.parse(printed) as PrintedCommand[];
  return new Map(commands.map(({ name, params }) => [name, params ? keys(params) : null]));
}

/** The table of the built backend; throws, saying why, when it could not be read. */
export function readCommandTable(): CommandTable {
  const provided = inject('backendCommandTable');
  if ('error' in provided) throw new Error(provided.error);
  return parseCommandTable(provided.printed);
}
