/**
 * The backend's command table as its C++ sources spell it: every name registered with the
 * dispatcher, the argument keys its handler reads, and for a key decoded as an argument record
 * that record's field names. Read from source so that the contract test needs no build.
 *
 * The idioms read here, each in one function so that a change of the C++ spelling changes one
 * place:
 * - registration: `.add_sync("name", handler)` / `.add_async("name", handler[, ordering])`;
 * - argument keys: `args.get<T>("key")` and `args.channel("key")`, in the handler or in the
 *   functions of the same file or of a `commands/` header that it names (followed through
 *   wrappers);
 * - a key of a template type (`get<Args>("args")` inside a wrapper) takes its record from the
 *   wrapped domain function named as `&ns::function` in the registration;
 * - records: a field table `VANTREL_RECORD_FIELDS(Type, ...)`, or a type with `record_name`
 *   whose fields are read as `required<T>("field")` or `optional<T>("field")`.
 */

export interface ArgumentKey {
  required: boolean;
  /** Field names of the record decoded from this key, or null for a plain value. */
  fields: Map<string, { required: boolean }> | null;
}

export type CommandTable = Map<string, Map<string, ArgumentKey>>;

interface SourceFile {
  path: string;
  text: string;
}

const CPP_KEYWORDS = new Set(['if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof', 'decltype', 'co_return', 'co_await']);

/** The text with comments, raw strings and character literals blanked out, string literals kept. */
function withoutComments(text: string): string {
  return text.replace(/\/\/[^\n]*|\/\*[\s\S]*?\*\/|\bR"(\w*)\([\s\S]*?\)\1"|'(?:\\.|[^'\\])'|"(?:\\.|[^"\\])*"/g, (match) =>
    match.startsWith('"') ? match : ' ',
  );
}

/** The index just past the bracket that closes the one at `open`. */
function closingIndex(text: string, open: number): number {
  const pairs: Record<string, string> = { '(': ')', '{': '}', '[': ']' };
  const stack: string[] = [];
  for (let i = open; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      for (i++; i < text.length && text[i] !== '"'; i++) if (text[i] === '\\') i++;
    } else if (pairs[c]) {
      stack.push(pairs[c]);
    } else if (c === stack[stack.length - 1]) {
      stack.pop();
      if (stack.length === 0) return i + 1;
    }
  }
  throw new Error(`unbalanced bracket at ${open}`);
}

/** Functions defined in one file, by name (overloads joined). */
function functionBodies(text: string): Map<string, string> {
  const bodies = new Map<string, string>();
  const definition = /\b([A-Za-z_]\w*)\s*\(/g;
  for (let match = definition.exec(text); match; match = definition.exec(text)) {
    const name = match[1];
    if (CPP_KEYWORDS.has(name)) continue;
    const paramsEnd = closingIndex(text, match.index + match[0].length - 1);
    const after = /^\s*(?:const\s*)?(?:->\s*[\w:<>, ]+?\s*)?\{/.exec(text.slice(paramsEnd));
    if (!after) continue;
    const bodyStart = paramsEnd + after[0].length - 1;
    bodies.set(name, (bodies.get(name) ?? '') + text.slice(bodyStart, closingIndex(text, bodyStart)));
  }
  return bodies;
}

/** The decoded type without `std::optional` around it. */
function valueType(type: string): string {
  const inner = /^std::optional<(.*)>$/.exec(type.trim());
  return (inner ? inner[1] : type).trim();
}

function unqualified(type: string): string {
  return valueType(type).split('::').pop() ?? '';
}

// Types decoded as plain values; any other type is an argument record.
const PLAIN_TYPE = /^(?:std::|Json$|bool$|double$|u?int\d+_t$|std::u?int\d+_t$)/;

/** Bodies of the structs declared in the sources, by name. */
function structBodies(files: SourceFile[]): Map<string, string> {
  const bodies = new Map<string, string>();
  for (const { text } of files) {
    const struct = /\bstruct\s+(\w+)\s*\{/g;
    for (let match = struct.exec(text); match; match = struct.exec(text)) {
      const bodyStart = match.index + match[0].length - 1;
      bodies.set(match[1], text.slice(bodyStart, closingIndex(text, bodyStart)));
    }
  }
  return bodies;
}

/**
 * Argument records by type name: declared by a field table (`VANTREL_RECORD_FIELDS`, where a
 * field is optional when its member is a `std::optional` or it has a default), or in the older
 * form with `record_name` and `required<T>("field")` / `optional<T>("field")` reads.
 */
export function readRecords(files: SourceFile[]): Map<string, Map<string, { required: boolean }>> {
  const records = new Map<string, Map<string, { required: boolean }>>();
  const bodies = structBodies(files);
  for (const [name, body] of bodies) {
    if (!/\brecord_name\b/.test(body)) continue;
    const fields = new Map<string, { required: boolean }>();
    for (const field of body.matchAll(/\b(required|optional)<[^;]*?>\(\s*"([^"]+)"\s*\)/g)) {
      fields.set(field[2], { required: field[1] === 'required' });
    }
    records.set(name, fields);
  }
  for (const { text } of files) {
    // Not the macro's own definition.
    const table = /(?<!#define\s+)\bVANTREL_RECORD_FIELDS\(\s*([\w:]+)\s*,/g;
    for (let match = table.exec(text); match; match = table.exec(text)) {
      const open = match.index + match[0].indexOf('(');
      const args = text.slice(open, closingIndex(text, open));
      const name = unqualified(match[1]);
      const body = bodies.get(name);
      if (!body) throw new Error(`the field table of ${match[1]} names no struct of the sources`);
      const optionalMembers = new Set(
        [...body.matchAll(/\bstd::optional<[^;]*>\s+(\w+)\s*(?:\{[^;]*\})?;/g)].map((m) => m[1]),
      );
      const fields = new Map<string, { required: boolean }>();
      for (const field of args.matchAll(/\b(field|field_or_default)\(\s*"([^"]+)"\s*,\s*&R::(\w+)/g)) {
        fields.set(field[2], { required: field[1] === 'field' && !optionalMembers.has(field[3]) });
      }
      records.set(name, fields);
    }
  }
  return records;
}

/** Parameter types of a declared function, from any header. */
function declaredParameterTypes(files: SourceFile[], name: string): string[] {
  for (const { path, text } of files) {
    if (!path.endsWith('.h')) continue;
    const declaration = new RegExp(`\\b${name}\\s*\\(`).exec(text);
    if (!declaration) continue;
    const open = declaration.index + declaration[0].length - 1;
    const params = text.slice(open + 1, closingIndex(text, open) - 1);
    return params.split(',').map((p) => p.trim().replace(/\s+\w+$/, '').replace(/[&*]/g, '').trim());
  }
  return [];
}

/** Keys read by a handler expression, following the functions of its file that it names. */
function readKeys(
  handler: string,
  file: { bodies: Map<string, string>; templateParameters: Set<string> },
  wrappedRecord: () => string | null,
  records: Map<string, Map<string, { required: boolean }>>,
): Map<string, ArgumentKey> {
  const { bodies, templateParameters } = file;
  const keys = new Map<string, ArgumentKey>();
  const visited = new Set<string>();
  const visit = (code: string) => {
    for (const read of code.matchAll(/\bargs\s*\.\s*(?:get<(.+?)>|(channel))\s*\(\s*"([^"]+)"\s*\)/g)) {
      const [, type, channel, key] = read;
      if (channel) {
        keys.set(key, { required: true, fields: null });
        continue;
      }
      const required = !/^\s*std::optional</.test(type);
      let recordName = unqualified(type);
      if (templateParameters.has(recordName)) {
        const wrapped = wrappedRecord();
        if (!wrapped) throw new Error(`key "${key}" has the template type ${type} and no wrapped function names its record`);
        recordName = wrapped;
      }
      const fields = records.get(recordName);
      if (!fields && !PLAIN_TYPE.test(valueType(type))) {
        throw new Error(`key "${key}" is decoded as ${type}, which readRecords does not know: adapt it to the record declarations`);
      }
      keys.set(key, { required, fields: fields ?? null });
    }
    for (const name of code.matchAll(/\b([A-Za-z_]\w*)\b/g)) {
      const body = bodies.get(name[1]);
      if (body === undefined || visited.has(name[1])) continue;
      visited.add(name[1]);
      visit(body);
    }
  };
  visit(handler);
  return keys;
}

/** The type parameters of every template declared in the text. */
function templateParametersOf(text: string): string[] {
  return [...text.matchAll(/\btemplate\s*<([^<>]*)>/g)].flatMap((m) => [...m[1].matchAll(/\btypename\s+(\w+)/g)].map((p) => p[1]));
}

/** Reads every registration of the given sources. Replace by the backend's own listing when it has one. */
export function readCommandTable(sources: Record<string, string>): CommandTable {
  const files = Object.entries(sources).map(([path, text]) => ({ path, text: withoutComments(text) }));
  const records = readRecords(files);
  const table: CommandTable = new Map();
  // Adapters shared by the command files live in the headers of commands/.
  const commandHeaders = files.filter(({ path }) => /(^|\/)commands\/[^/]+\.h$/.test(path));
  const sharedBodies = new Map(commandHeaders.flatMap(({ text }) => [...functionBodies(text)]));
  const sharedTemplateParameters = commandHeaders.flatMap(({ text }) => templateParametersOf(text));
  for (const { path, text } of files) {
    if (!path.endsWith('.cpp') || !/\.\s*add_(?:sync|async)\s*\(/.test(text)) continue;
    const bodies = new Map([...sharedBodies, ...functionBodies(text)]);
    const templateParameters = new Set([...sharedTemplateParameters, ...templateParametersOf(text)]);
    const registration = /\.\s*add_(?:sync|async)\s*\(\s*"([^"]+)"\s*,/g;
    for (let match = registration.exec(text); match; match = registration.exec(text)) {
      const callOpen = text.indexOf('(', match.index);
      const handler = text.slice(match.index + match[0].length, closingIndex(text, callOpen) - 1);
      const wrappedRecord = () => {
        const wrapped = /&\s*[\w:]*?(\w+)\s*\)/.exec(handler);
        if (!wrapped) return null;
        return declaredParameterTypes(files, wrapped[1]).map(unqualified).find((type) => records.has(type)) ?? null;
      };
      if (table.has(match[1])) throw new Error(`command ${match[1]} is registered twice (${path})`);
      table.set(match[1], readKeys(handler, { bodies, templateParameters }, wrappedRecord, records));
    }
  }
  return table;
}
