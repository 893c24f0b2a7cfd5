import { useCallback, useEffect, useState, type CSSProperties } from 'react';
import { regions } from './app/regions';
import { Sidebar } from './components/Sidebar';
import { UiFeedbackRoot } from './components/UiFeedbackRoot';
import { WindowControls } from './components/WindowControls';
import { WorkspaceArea } from './features/workspace/WorkspaceArea';
import { useHomeScreenEvents } from './hooks/useHomeScreenEvents';
import { usePluginPackageDrop, type PluginPackageInstaller } from './hooks/usePluginPackageDrop';
import { useResizePulses } from './hooks/useResizePulses';
import { useSidePanel } from './hooks/useSidePanel';
import { readStoredPanelWidth } from './lib/aiPanelWidth';
import { useAppStore } from './store/useAppStore';
import type { Host } from './types/records';

interface HostEditorState {
  open: boolean;
  host: Host | null;
}

const installPluginPackage: PluginPackageInstaller = (data, fileName) =>
  window.api.plugins.installFromBuffer(data, fileName);

/** The window's content below the sign-in gate: regions, side panels and window-level listeners. */
export function App() {
  const hosts = useAppStore((s) => s.hosts);
  const tabOrder = useAppStore((s) => s.tabOrder);
  const panes = useAppStore((s) => s.panes);
  const focusedPaneId = useAppStore((s) => s.focusedPaneId);
  const workspaceLayout = useAppStore((s) => s.workspaceLayout);
  const setFocusedPane = useAppStore((s) => s.setFocusedPane);

  const [hostEditor, setHostEditor] = useState<HostEditorState>({ open: false, host: null });
  const [newTabPickerOpen, setNewTabPickerOpen] = useState(false);
  const [sidebarVisible, setSidebarVisible] = useState(false);
  const [aiPanelWidth, setAiPanelWidth] = useState(readStoredPanelWidth);
  const aiPanel = useSidePanel(() => setAiPanelWidth(readStoredPanelWidth()));
  const collabPanel = useSidePanel();
  const pluginDragShown = usePluginPackageDrop(installPluginPackage);

  const effectiveFocus =
    focusedPaneId !== null && panes[focusedPaneId] ? focusedPaneId : (tabOrder[0] ?? null);

  // A focus that names no pane moves to the first tab.
  useEffect(() => {
    if (tabOrder.length > 0 && (focusedPaneId === null || !panes[focusedPaneId])) setFocusedPane(tabOrder[0]);
  }, [tabOrder, focusedPaneId, panes, setFocusedPane]);

  const openHostEditor = useCallback((host: Host | null) => setHostEditor({ open: true, host }), []);
  const openNewTabPicker = useCallback(() => setNewTabPickerOpen(true), []);
  const toggleSidebar = useCallback(() => setSidebarVisible((visible) => !visible), []);

  useHomeScreenEvents({
    addHost: () => openHostEditor(null),
    editHost: (host) => openHostEditor(host),
    toggleAi: aiPanel.toggle,
  });

  useResizePulses([aiPanel.mounted, sidebarVisible, effectiveFocus]);

  const { PluginActionPanel, PluginQuickToggle, WorkspaceTabBar, AIChatPanel, CollabPanel, HostModal, NewTabPicker } =
    regions;
  const aiShellStyle: CSSProperties = { width: aiPanelWidth, flexBasis: aiPanelWidth };

  return (
    <>
      {PluginActionPanel && <PluginActionPanel />}
      {PluginQuickToggle && <PluginQuickToggle />}
      {pluginDragShown && (
        <div className="plugin-drop-overlay">
          <div className="plugin-drop-overlay__badge">Drop .vtplugin to install plugin</div>
        </div>
      )}
      <UiFeedbackRoot />
      <div
        className={`app ${sidebarVisible ? 'app--sidebar-visible' : 'app--sidebar-hidden'} ${
          aiPanel.isOpen ? 'app--ai-visible' : 'app--ai-hidden'
        }`}
      >
        <div className={`app-sidebar-shell ${sidebarVisible ? 'is-open' : 'is-closed'}`} aria-hidden={!sidebarVisible}>
          <Sidebar />
        </div>
        <WindowControls />
        <main className={`main ${sidebarVisible ? 'main--with-sidebar' : 'main--full-width'}`}>
          <div className="workspace-shell">
            {WorkspaceTabBar && (
              <WorkspaceTabBar
                onRequestNewTab={openNewTabPicker}
                aiPanelVisible={aiPanel.isOpen}
                onToggleAiPanel={aiPanel.toggle}
                collabPanelVisible={collabPanel.isOpen}
                onToggleCollabPanel={collabPanel.toggle}
                sidebarVisible={sidebarVisible}
                onToggleSidebar={toggleSidebar}
              />
            )}
            <div className="workspace-workspace">
              <WorkspaceArea
                tabOrder={tabOrder}
                layout={workspaceLayout}
                effectiveFocus={effectiveFocus}
                onRequestNewTab={openNewTabPicker}
              />
            </div>
          </div>
        </main>
        <div className={`app-ai-shell ${aiPanel.isOpen ? 'is-open' : 'is-closed'}`} style={aiShellStyle}>
          {aiPanel.mounted && AIChatPanel && <AIChatPanel />}
        </div>
        <div className={`app-collab-shell ${collabPanel.isOpen ? 'is-open' : 'is-closed'}`}>
          {collabPanel.mounted && CollabPanel && <CollabPanel />}
        </div>
      </div>
      {HostModal && (
        <HostModal
          isOpen={hostEditor.open}
          editingHost={hostEditor.host}
          onClose={() => setHostEditor({ open: false, host: null })}
        />
      )}
      {newTabPickerOpen && NewTabPicker && <NewTabPicker hosts={hosts} onClose={() => setNewTabPickerOpen(false)} />}
    </>
  );
}

export default App;
