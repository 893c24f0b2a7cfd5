// The tool definitions of one provider turn in the OpenAI function-calling form.
import type { ChatMode, ProviderId } from '../../../types/aiConversation';
import type { LegacyToolDef } from './toolContract';
import { getToolDefsForMode, getUtilityToolDefs } from './toolRegistry';

export interface OpenAIToolProperty {
  type: string;
  description: string;
  enum?: string[];
  items?: { type: string };
}

export interface OpenAITool {
  type: 'function';
  function: {
    name: string;
    description: string;
    parameters: { type: 'object'; properties: Record<string, OpenAIToolProperty>; required: string[]; additionalProperties: false };
  };
}

function toProperty(param: LegacyToolDef['parameters'][string]): OpenAIToolProperty {
  const property: OpenAIToolProperty = { type: param.type, description: param.description };
  if (param.enum) property.enum = param.enum;
  if (param.type === 'array' && param.items) property.items = { type: param.items.type };
  return property;
}

export function toOpenAITools(defs: readonly LegacyToolDef[]): OpenAITool[] {
  return defs.map((def) => ({
    type: 'function',
    function: {
      name: def.name,
      description: def.description,
      parameters: {
        type: 'object',
        properties: Object.fromEntries(Object.entries(def.parameters).map(([key, param]) => [key, toProperty(param)])),
        required: def.required,
        additionalProperties: false,
      },
    },
  }));
}

export const getAgentToolsForProvider = (): OpenAITool[] => toOpenAITools([...getToolDefsForMode('agent'), ...getUtilityToolDefs()]);

export function getAskToolsForProvider(runCommandAvailable: boolean): OpenAITool[] {
  const defs = getToolDefsForMode('ask');
  return toOpenAITools(runCommandAvailable ? defs : defs.filter((def) => def.name !== 'run_command' && def.name !== 'Bash'));
}

export interface RuntimeToolRegistryParams {
  provider: ProviderId;
  chatMode: ChatMode;
  agentSessionId: string | null;
  askFileSessionId: string | null;
  askRunCommandAvailable: boolean;
}

/** The definitions a turn's request carries; none in chat mode or without a connected pane. */
export function getRuntimeToolRegistry(params: RuntimeToolRegistryParams): { defs: OpenAITool[] } {
  if (params.chatMode === 'chat') return { defs: [] };
  if (params.agentSessionId) return { defs: getAgentToolsForProvider() };
  if (params.askFileSessionId) return { defs: [...getAskToolsForProvider(params.askRunCommandAvailable), ...toOpenAITools(getUtilityToolDefs())] };
  return { defs: [] };
}
