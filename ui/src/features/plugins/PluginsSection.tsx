import { useRef, useState, type ChangeEvent, type DragEvent as ReactDragEvent } from 'react';
import { SectionLabel } from '../../components/SectionLabel';
import { isGuiHost, openFileDialog } from '../../lib/ipc';
import type { PluginInstallResult } from '../../types/api';
import { claimDrop, droppedPackages, installPackage, type DroppedPackage } from './droppedPackages';
import { normalizeInstallPath } from './installPath';
import { isPluginPackageName } from './pluginDropSummary';
import { usePluginStore } from './usePluginStore';
import { storeInstaller } from './usePluginsSetup';
import { errorText } from '../../lib/errorText';
import { InlineInput } from '../../components/settingsForm';

const PATH_EXAMPLE = '/home/you/Downloads/my-plugin.vtplugin';

function failureText(reply: PluginInstallResult): string {
  return reply.error || 'Could not install plugin';
}


/** The settings tab "Plugins": install from the picker, a path or a drop; enable, disable, uninstall. */
export default function PluginsSection() {
  const plugins = usePluginStore((s) => s.plugins);
  const install = usePluginStore((s) => s.install);
  const toggle = usePluginStore((s) => s.toggle);
  const uninstall = usePluginStore((s) => s.uninstall);
  const [error, setError] = useState<string | null>(null);
  const [pathText, setPathText] = useState('');
  const [dragging, setDragging] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  const installPicked = async (pkg: DroppedPackage) => {
    setError(null);
    if (!isPluginPackageName(pkg.fileName)) {
      setError('File must have .vtplugin extension');
      return;
    }
    try {
      const reply = await installPackage(pkg, storeInstaller);
      if (!reply.success) setError(failureText(reply));
    } catch (thrown) {
      setError(errorText(thrown));
    }
  };

  const pick = async () => {
    if (!isGuiHost()) {
      picker.current?.click();
      return;
    }
    try {
      const path = await openFileDialog({ title: 'Install plugin', filters: [{ name: 'Vantrel plugin', extensions: ['vtplugin'] }] });
      if (path) await installPicked({ fileName: path.slice(path.lastIndexOf('/') + 1), path });
    } catch (thrown) {
      setError(errorText(thrown));
    }
  };

  const onPicked = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset so that picking the same file again still reports a change.
    event.target.value = '';
    if (file) void installPicked({ fileName: file.name, file });
  };

  const installFromPath = async () => {
    const path = normalizeInstallPath(pathText);
    if (!path) return;
    setError(null);
    try {
      const reply = await install(path);
      if (reply.success) setPathText('');
      else setError(failureText(reply));
    } catch (thrown) {
      setError(errorText(thrown));
    }
  };

  // Enters and leaves are counted: moving between the tab's children is no leaving, and the
  // page's drag events carry no related target to tell.
  const depth = useRef(0);
  const onDragEnter = (event: ReactDragEvent) => {
    event.preventDefault();
    depth.current += 1;
    setDragging(true);
  };
  const onDragOver = (event: ReactDragEvent) => event.preventDefault();
  const onDragLeave = () => {
    depth.current = Math.max(0, depth.current - 1);
    if (depth.current === 0) setDragging(false);
  };
  const onDrop = (event: ReactDragEvent) => {
    event.preventDefault();
    depth.current = 0;
    setDragging(false);
    const [first] = droppedPackages(event.dataTransfer);
    if (!first) return;
    // The window's own drop handler sees this drop too; it leaves a claimed one alone.
    claimDrop(event.nativeEvent);
    void installPicked(first);
  };

  return (
    <section className="settings-v2__section plugins-settings" onDragEnter={onDragEnter} onDragOver={onDragOver} onDragLeave={onDragLeave} onDrop={onDrop}>
      {dragging && (
        <div className="plugins-settings__drop">
          <span>Drop .vtplugin to install</span>
        </div>
      )}
      <div className="settings-v2__section-header">
        <SectionLabel>Installed Plugins</SectionLabel>
        <button type="button" className="settings-v2__teal-button" onClick={() => void pick()}>
          Install plugin
        </button>
        <input ref={picker} type="file" accept=".vtplugin" hidden onChange={onPicked} />
      </div>
      <div className="settings-v2__surface">
        <p className="settings-v2__hint">If the file picker did not work, paste the full path to a .vtplugin file or to an extracted plugin folder here.</p>
        <InlineInput label="Plugin path" placeholder={PATH_EXAMPLE} value={pathText} onChange={setPathText} onEnter={() => void installFromPath()}>
          <button type="button" className="settings-v2__ghost-button" disabled={pathText.trim() === ''} onClick={() => void installFromPath()}>
            Install from path
          </button>
        </InlineInput>
        {error && (
          <p className="plugins-settings__error" role="alert">
            {error}
          </p>
        )}
      </div>
      {plugins.length === 0 ? (
        <p className="settings-v2__hint plugins-settings__empty">
          No plugins installed. Use the Install plugin button above, drag and drop a .vtplugin file here, or paste a path below.
        </p>
      ) : (
        plugins.map(({ manifest, enabled }) => (
          <div key={manifest.id} className="settings-v2__surface plugins-settings__card" data-plugin-id={manifest.id}>
            <div className="plugins-settings__text">
              <div className="settings-v2__card-title">
                {manifest.name} <span className="plugins-settings__version">v{manifest.version}</span>
              </div>
              {manifest.description && <p className="settings-v2__card-subtitle">{manifest.description}</p>}
            </div>
            <button
              type="button"
              className={enabled ? 'settings-v2__teal-button' : 'settings-v2__ghost-button'}
              aria-pressed={enabled}
              onClick={() => void toggle(manifest.id, !enabled)}
            >
              {enabled ? 'Enabled' : 'Disabled'}
            </button>
            <button type="button" className="settings-v2__ghost-button" onClick={() => void uninstall(manifest.id)}>
              Uninstall
            </button>
          </div>
        ))
      )}
    </section>
  );
}
