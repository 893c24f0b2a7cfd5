import type { AgentRuntimePermissionRule, AgentRuntimeSettings, AgentSettings, AgentSkill, McpServer } from './agentSettings';

/**
 * One change of the settings page, applied to the record as stored at the time of the change,
 * so that what was changed elsewhere meanwhile (an "Always allow" from a card, an account pull)
 * stays as it is.
 */
export type AgentSettingsEdit = (stored: AgentSettings) => AgentSettings;

export const setAgentSetting =
  <K extends keyof AgentSettings>(key: K, value: AgentSettings[K]): AgentSettingsEdit =>
  (stored) => ({ ...stored, [key]: value });

export const setRuntimeSetting =
  <K extends keyof AgentRuntimeSettings>(key: K, value: AgentRuntimeSettings[K]): AgentSettingsEdit =>
  (stored) => ({ ...stored, agentRuntime: { ...stored.agentRuntime, [key]: value } });

/** A trimmed pattern, once; a blank one changes nothing. */
export const addDenyPattern =
  (text: string): AgentSettingsEdit =>
  (stored) => {
    const pattern = text.trim();
    if (!pattern || stored.fileReadDenyPatterns.includes(pattern)) return stored;
    return { ...stored, fileReadDenyPatterns: [...stored.fileReadDenyPatterns, pattern] };
  };

export const removeDenyPattern =
  (pattern: string): AgentSettingsEdit =>
  (stored) => ({ ...stored, fileReadDenyPatterns: stored.fileReadDenyPatterns.filter((one) => one !== pattern) });

const withRules = (stored: AgentSettings, rules: AgentRuntimePermissionRule[]): AgentSettings => ({ ...stored, agentRuntime: { ...stored.agentRuntime, permissionRules: rules } });

export const addPermissionRule =
  (id: string): AgentSettingsEdit =>
  (stored) => withRules(stored, [...stored.agentRuntime.permissionRules, { id, action: 'ask', scope: 'path_prefix', value: '' }]);

export const updatePermissionRule =
  (id: string, patch: Partial<Omit<AgentRuntimePermissionRule, 'id'>>): AgentSettingsEdit =>
  (stored) => withRules(stored, stored.agentRuntime.permissionRules.map((rule) => (rule.id === id ? { ...rule, ...patch } : rule)));

export const removePermissionRule =
  (id: string): AgentSettingsEdit =>
  (stored) => withRules(stored, stored.agentRuntime.permissionRules.filter((rule) => rule.id !== id));

export const addSkill =
  (skill: AgentSkill): AgentSettingsEdit =>
  (stored) => ({ ...stored, skills: [...stored.skills, skill] });

export const updateSkill =
  (id: string, change: (skill: AgentSkill) => AgentSkill): AgentSettingsEdit =>
  (stored) => ({ ...stored, skills: stored.skills.map((skill) => (skill.id === id ? change(skill) : skill)) });

export const removeSkill =
  (id: string): AgentSettingsEdit =>
  (stored) => ({ ...stored, skills: stored.skills.filter((skill) => skill.id !== id) });

/** Replaces the server of the same id, or appends a new one. */
export const saveMcpServer =
  (server: McpServer): AgentSettingsEdit =>
  (stored) =>
    stored.mcpServers.some((one) => one.id === server.id)
      ? { ...stored, mcpServers: stored.mcpServers.map((one) => (one.id === server.id ? server : one)) }
      : { ...stored, mcpServers: [...stored.mcpServers, server] };

export const updateMcpServer =
  (id: string, patch: Partial<Omit<McpServer, 'id'>>): AgentSettingsEdit =>
  (stored) => ({ ...stored, mcpServers: stored.mcpServers.map((one) => (one.id === id ? { ...one, ...patch } : one)) });

export const removeMcpServer =
  (id: string): AgentSettingsEdit =>
  (stored) => ({ ...stored, mcpServers: stored.mcpServers.filter((one) => one.id !== id) });
