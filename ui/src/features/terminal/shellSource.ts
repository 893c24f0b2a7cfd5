import { onSessionOutput } from '../../services/terminalSessions';
import type { TerminalSource } from '../../types/terminalSource';

/** The user's own shell session (remote or local) as a terminal's source; its kept output comes first. */
export function shellSessionSource(sessionId: string): TerminalSource {
  return {
    write: (data) => window.api.ssh.sendInput(sessionId, data),
    resize: (cols, rows, width, height) => window.api.ssh.resize(sessionId, cols, rows, width, height),
    output: (listener) => onSessionOutput(sessionId, listener, { replay: true }),
    closed: (callback) => window.api.ssh.onShellClosed(sessionId, callback),
  };
}
