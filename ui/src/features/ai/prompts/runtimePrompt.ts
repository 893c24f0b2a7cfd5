// The runtime system prompt: the fixed sections, the sections of this session, the mode's tail.
import { buildProviders } from '../providers';
import type { AgentPermissionMode } from '../../../types/aiRuntime';
import type { RuntimePromptParams } from './promptTypes';
import { quotedData } from './quotedData';
import { getAgentRules, getAskRules } from './rules';
import { STATIC_SECTIONS } from './staticSections';

const KNOWLEDGE_CUTOFFS: ReadonlyArray<[string, string]> = [
  ['claude-sonnet-4-6', 'August 2025'],
  ['claude-opus-4-6', 'May 2025'],
  ['claude-haiku-4', 'February 2025'],
  ['claude-opus-4', 'January 2025'],
  ['claude-sonnet-4', 'January 2025'],
];

export function knowledgeCutoff(modelId: string): string | null {
  const id = modelId.toLowerCase();
  return KNOWLEDGE_CUTOFFS.find(([key]) => id.includes(key))?.[1] ?? null;
}

export const longDate = (date: Date = new Date()) => date.toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' });

function modelName(modelId: string): string {
  for (const provider of Object.values(buildProviders())) {
    const model = provider.models.find((candidate) => candidate.id === modelId);
    if (model) return model.label;
  }
  return modelId;
}

function sessionGuidance(permissionMode: AgentPermissionMode): string {
  const lines = [
    '# Session guidance',
    '- When you do not understand why a call was denied, ask the user with ask_question.',
    '- The user can run a command in the session themselves by starting a message with "!".',
  ];
  if (permissionMode !== 'bypass_permissions') {
    lines.push('- Use spawn_agent for independent research; do not repeat work a sub-agent already does.');
  }
  return lines.join('\n');
}

function environment(params: RuntimePromptParams): string {
  const lines = ['# Environment'];
  if (params.sessionContextNote.trim()) lines.push(params.sessionContextNote.trim());
  if (params.modelId) {
    lines.push(`You are powered by the model named ${modelName(params.modelId)}. The exact model id is ${params.modelId}.`);
    const cutoff = knowledgeCutoff(params.modelId);
    if (cutoff) lines.push(`Your knowledge cutoff is ${cutoff}.`);
    lines.push('The most recent Claude model family is Claude 4.5/4.6: Opus 4.6 (claude-opus-4-6), Sonnet 4.6 (claude-sonnet-4-6) and Haiku 4.5 (claude-haiku-4-5-20251001).');
    lines.push('Claude Code, the coding agent of that vendor, is offered as a command-line tool, a desktop app, a web app and extensions for code editors.');
  }
  lines.push(`Today's date is ${params.date ?? longDate()}.`);
  return lines.join('\n');
}

const PERMISSION_TEXTS: Readonly<Record<AgentPermissionMode, string>> = {
  default: 'The permission mode is "default": every call asks the user first, except read-only and allowed commands.',
  accept_edits:
    'The permission mode is "accept edits": reads and writes in the workspace and project-lifecycle commands (builds, tests, installs) run without asking, while destructive commands still ask. For unattended work, ask the user to switch modes.',
  bypass_permissions: 'The permission mode is "bypass permissions": every call runs without asking.',
};

function permissions(mode: AgentPermissionMode): string {
  return ['# Permissions', PERMISSION_TEXTS[mode], '- Never repeat a call that was denied.', '- Ask before actions with a large blast radius.'].join('\n');
}

const CHAT_TAIL = `# Chat mode
No tools are needed here: answer from the conversation. For work on files or the terminal, suggest that the user switches to Ask or Agent mode.`;

function askTail(runCommandAvailable: boolean): string {
  const tools = runCommandAvailable ? 'read_file, list_directory, glob_files, grep_files and run_command' : 'read_file, list_directory, glob_files and grep_files';
  return `# Ask mode
You are limited to the read-only tools: ${tools}. Never guess paths: list or search first. Summarise what you find.\n\n${getAskRules(runCommandAvailable)}`;
}

/** The session's own sections, each only when it has content. */
function dynamicSections(params: RuntimePromptParams): string[] {
  const sections = [sessionGuidance(params.permissionMode), environment(params)];
  const language = params.language.trim();
  if (language && language.toLowerCase() !== 'auto') {
    sections.push(`# Language\nAlways answer in ${language}. Keep technical terms, code and identifiers unchanged.`);
  }
  const style = params.outputStyle.trim();
  if (style && style !== 'default') sections.push(`# Output style: ${style}\nWrite your answers in the ${style} style.`);
  sections.push(permissions(params.permissionMode));
  if (params.projectInstructions.trim()) sections.push(quotedData('project_instructions', 'Project instructions (auto-loaded)', params.projectInstructions.trim()));
  if (params.persistentMemoryNote.trim()) sections.push(quotedData('persistent_memory', 'Persistent memory', params.persistentMemoryNote.trim()));
  if (params.sessionMemoryLines.length > 0) {
    const lines = params.sessionMemoryLines.map((line) => `- ${line}`).join('\n');
    sections.push(quotedData('session_memory', 'Session memory (this conversation; do not contradict it)', lines));
  }
  if (params.todoItems.length > 0) {
    sections.push(`# Current todo list\n${params.todoItems.map((item) => `- [${item.status}] ${item.content}`).join('\n')}`);
  }
  if (params.customInstructions.trim()) sections.push(`# User instructions\n${params.customInstructions.trim()}`);
  if (params.skillsInstructions.trim()) sections.push(`# Active skills\n${params.skillsInstructions.trim()}`);
  if (params.mcpToolsNote?.trim()) sections.push(params.mcpToolsNote.trim());
  return sections;
}

function modeTail(params: RuntimePromptParams): string {
  if (params.mode === 'agent') return getAgentRules(params.enableTodoPlanning ?? true);
  if (params.mode === 'ask') return askTail(params.askRunCommandAvailable ?? true);
  return CHAT_TAIL;
}

export function buildRuntimeSystemPrompt(params: RuntimePromptParams): string {
  return [...STATIC_SECTIONS, ...dynamicSections(params), modeTail(params)].join('\n\n');
}
