import type { VantrelApi } from '../../types/api';
import { previewAccount } from './account';
import { previewApp, previewClipboard, previewLog, previewTerminal, previewWindow } from './app';
import { previewAi, previewAiKeys, previewAiRuntime } from './assistant';
import { previewSftp } from './files';
import { previewPlugins } from './plugins';
import { previewCreds, previewHosts } from './records';
import { previewSsh } from './sessions';
import { previewUtil } from './util';

/** A complete window.api answering from local storage or with fixed answers; fresh objects each call. */
export function buildPreviewSurface(): VantrelApi {
  return {
    hosts: previewHosts(),
    creds: previewCreds(),
    ssh: previewSsh(),
    sftp: previewSftp(),
    plugins: previewPlugins(),
    util: previewUtil(),
    account: previewAccount(),
    aiKeys: previewAiKeys(),
    ai: previewAi(),
    aiRuntime: previewAiRuntime(),
    window: previewWindow(),
    clipboard: previewClipboard(),
    terminal: previewTerminal(),
    app: previewApp(),
    log: previewLog(),
  };
}
