// A page snippet for the tests that drive the agent's turn without the panel: it defines
// `startAnsweredTurn(runner, request)`, which starts an agent turn whose tool calls `runner`
// answers, and gives `{ ended }`, a promise of how the turn ended.
export const ANSWERED_TURN = `
  const startAnsweredTurn = async (runner, request) => {
    const ended = new Promise((resolve) => {
      const stop = window.api.aiRuntime.onEvent(async (event) => {
        if (event.type === 'tool_call') {
          const output = await runner(event.toolCall.name, event.toolCall.input, { toolCallId: event.toolCall.toolCallId });
          void window.api.aiRuntime.resolveTool({ turnId: event.turnId, toolCallId: event.toolCall.toolCallId, output });
        }
        if (event.type === 'turn_complete' || event.type === 'turn_error') { stop(); resolve(event.type); }
      });
    });
    await window.api.aiRuntime.startTurn({
      provider: 'openai', modelId: 'gpt-4o', chatMode: 'agent', system: 'You are testing.',
      askFileSessionId: null, askRunCommandAvailable: false, ...request,
    });
    return { ended };
  };`;
