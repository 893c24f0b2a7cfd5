import type { GuiHostIpc } from '../lib/ipc';
import type { PerfHudHandle } from '../lib/perfHud';
import type { UpdateStatus, UpdateStatusListener, VantrelApi } from './api';

declare global {
  interface Window {
    api: VantrelApi;
    __VANTREL_IPC__?: GuiHostIpc;
    __VANTREL_BROWSER_MOCK__?: boolean;
    __VANTREL_TRIGGER_UPDATE__?: (status: UpdateStatus, version?: string, progress?: number) => void;
    __VANTREL_UPDATE_HANDLERS__?: Set<UpdateStatusListener>;
    __perfHud?: PerfHudHandle;
  }
}

export {};
