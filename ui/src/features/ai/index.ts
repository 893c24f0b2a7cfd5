// The assistant's model: provider tables, the conversation and its budget, and the agent's stores.
export type * from '../../types/aiConversation';
export type * from '../../types/aiRuntime';
export * from './providers';
export * from './selection';
export * from './conversation';
export * from './apiMessages';
export * from './tokenCount';
export * from './contextBudget';
export * from './fileDiff';
export * from './textRules';
export * from './agentSettings';
export * from './persistentMemory';
export * from './secretRedaction';
export * from './diagnostics';
export * from './tasks';
export * from './plans';
export * from './conversationHistory';
export * from './historyDatabase';
