// One tool of the assistant's catalogue: its schema, flags and checks, and the provider-neutral
// definition built from the schema.
import { z } from 'zod';

export type ValidationResult = { result: true } | { result: false; message: string; errorCode?: number };

export interface ToolPermissionResult {
  action: 'allow' | 'ask' | 'deny' | 'default';
  reason: string;
  updatedInput?: Record<string, unknown>;
}

export interface PermissionContext {
  conversationId?: string;
  workingDirectory?: string;
  toolInput: Record<string, unknown>;
  toolName: string;
}

export interface CanonicalToolParam {
  type: 'string' | 'number' | 'boolean' | 'array' | 'object';
  description: string;
  enum?: string[];
  items?: { type: CanonicalToolParam['type'] };
}

export interface LegacyToolDef {
  name: string;
  description: string;
  parameters: Record<string, CanonicalToolParam>;
  required: string[];
  idempotent?: boolean;
  mutative?: boolean;
}

type Input = Record<string, unknown>;
export type ToolInputSchema = z.ZodObject<z.ZodRawShape>;

export interface ToolContract {
  name: string;
  aliases: string[];
  inputSchema: ToolInputSchema;
  description: string;
  idempotent: boolean;
  mutative: boolean;
  validateInput(input: Input): ValidationResult;
  checkPermissions(input: Input, context: PermissionContext): ToolPermissionResult;
  isReadOnly(input: Input): boolean;
  isConcurrencySafe(input: Input): boolean;
  toLegacyDef(): LegacyToolDef;
  toAliasDefs(): LegacyToolDef[];
}

export type ToolSpec = Pick<ToolContract, 'name' | 'description' | 'inputSchema'> &
  Partial<Omit<ToolContract, 'name' | 'description' | 'inputSchema' | 'toLegacyDef' | 'toAliasDefs'>>;

export const VALID: ValidationResult = { result: true };
export const invalid = (message: string): ValidationResult => ({ result: false, message });

export const aliasDescription = (alias: string, name: string) => `Runtime-compatible ${alias} tool. Maps to Vantrel ${name}.`;

type AnySchema = z.ZodType & { def: { type: string } };

function paramType(schema: AnySchema): CanonicalToolParam['type'] {
  switch (schema.def.type) {
    case 'number':
      return 'number';
    case 'boolean':
      return 'boolean';
    case 'array':
      return 'array';
    case 'object':
    case 'record':
      return 'object';
    default:
      return 'string';
  }
}

function toParam(outer: AnySchema, inner: AnySchema): CanonicalToolParam {
  const param: CanonicalToolParam = { type: paramType(inner), description: outer.description ?? inner.description ?? '' };
  if (inner instanceof z.ZodEnum) param.enum = inner.options.map(String);
  if (inner instanceof z.ZodArray) param.items = { type: paramType(inner.element as AnySchema) };
  return param;
}

export function schemaToParameters(schema: ToolInputSchema): Pick<LegacyToolDef, 'parameters' | 'required'> {
  const parameters: Record<string, CanonicalToolParam> = {};
  const required: string[] = [];
  for (const [key, field] of Object.entries(schema.shape)) {
    const outer = field as AnySchema;
    const optional = outer instanceof z.ZodOptional;
    const inner = (optional ? outer.unwrap() : outer) as AnySchema;
    parameters[key] = toParam(outer, inner);
    if (!optional) required.push(key);
  }
  return { parameters, required };
}

export function buildTool(spec: ToolSpec): ToolContract {
  const mutative = spec.mutative ?? false;
  const isReadOnly = spec.isReadOnly ?? (() => !mutative);
  const tool: ToolContract = {
    aliases: [],
    idempotent: false,
    validateInput: () => VALID,
    checkPermissions: () => ({ action: 'default', reason: 'No tool-specific permission check.' }),
    isConcurrencySafe: (input) => isReadOnly(input),
    ...spec,
    mutative,
    isReadOnly,
    toLegacyDef() {
      const def: LegacyToolDef = { name: tool.name, description: tool.description, ...schemaToParameters(tool.inputSchema) };
      if (tool.idempotent) def.idempotent = true;
      if (tool.mutative) def.mutative = true;
      return def;
    },
    toAliasDefs() {
      const own = tool.toLegacyDef();
      return tool.aliases.map((alias) => ({ ...own, name: alias, description: aliasDescription(alias, tool.name) }));
    },
  };
  return tool;
}
