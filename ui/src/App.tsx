import { useCallback, useEffect, useState, type CSSProperties } from 'react';
import { appRegistry } from './app/regions';
import { AppRegistryContext } from './components/appRegistry';
import { Sidebar } from './components/Sidebar';
import { UiFeedbackRoot } from './components/UiFeedbackRoot';
import { WindowControls, WindowResizeHandles } from './features/window';
import { useEditorOpening } from './features/editor';
import { closeFocusedTab, cycleFocusedTab, deleteHost, HostModal, MAX_SESSIONS_MESSAGE, saveHost, toggleSplitOrientation, useWorkspaceSetup, WorkspaceArea, WorkspaceTabBar } from './features/workspace';
import { canOpenTab, createBrowserTab, createHostTab, openHostInNewTab, openMarketplaceTab, openSettingsTab } from './features/home';
import { createWorkspaceTab, loadSavedWorkspace, type SavedWorkspaceItem, useSavedWorkspaces } from './features/savedWorkspaces';
import { appAlert } from './lib/appDialogs';
import { useAppShortcuts } from './features/shortcuts';
import { LOCALHOST_HOST_ID } from './model/localHost';
import { useHomeScreenEvents } from './hooks/useHomeScreenEvents';
import { usePluginsSetup } from './features/plugins';
import { useResizePulses } from './hooks/useResizePulses';
import { useSidePanel } from './hooks/useSidePanel';
import { onPanelWidthChange, readStoredPanelWidth } from './lib/aiPanelWidth';
import { useAppStore } from './store/useAppStore';
import type { Credentials, Host } from './types/records';

interface HostEditorState {
  open: boolean;
  host: Host | null;
}

/** The window's content below the sign-in gate: regions, side panels and window-level listeners. */
export function App() {
  const hosts = useAppStore((s) => s.hosts);
  const tabOrder = useAppStore((s) => s.tabOrder);
  const focusedPaneId = useAppStore((s) => s.focusedPaneId);
  // Whether the focus names a pane; the root never subscribes to the pane records themselves.
  const focusExists = useAppStore((s) => s.focusedPaneId !== null && s.panes[s.focusedPaneId] !== undefined);
  const workspaceLayout = useAppStore((s) => s.workspaceLayout);
  const setFocusedPane = useAppStore((s) => s.setFocusedPane);
  
  useEditorOpening();
  const [hostEditor, setHostEditor] = useState<HostEditorState>({ open: false, host: null });
  const [newTabPickerOpen, setNewTabPickerOpen] = useState(false);
  const [sidebarVisible, setSidebarVisible] = useState(false);
  const [aiPanelWidth, setAiPanelWidth] = useState(readStoredPanelWidth);
  const aiPanel = useSidePanel(() => setAiPanelWidth(readStoredPanelWidth()));
  const collabPanel = useSidePanel();
  useEffect(() => onPanelWidthChange(setAiPanelWidth), []);
  const pluginDragShown = usePluginsSetup();

  useWorkspaceSetup();
  const effectiveFocus = focusExists ? focusedPaneId : (tabOrder[0] ?? null);

  // A focus that names no pane moves to the first tab.
  useEffect(() => {
    if (tabOrder.length > 0 && !focusExists) setFocusedPane(tabOrder[0]);
  }, [tabOrder, focusExists, setFocusedPane]);

  const openHostEditor = useCallback((host: Host | null) => setHostEditor({ open: true, host }), []);
  const openNewTabPicker = useCallback(() => {
    if (canOpenTab()) setNewTabPickerOpen(true);
    else void appAlert(MAX_SESSIONS_MESSAGE);
  }, []);
  const closeNewTabPicker = useCallback(() => setNewTabPickerOpen(false), []);
  const savedWorkspaces = useSavedWorkspaces();
  const toggleSidebar = useCallback(() => setSidebarVisible((visible) => !visible), []);

  useHomeScreenEvents({
    addHost: () => openHostEditor(null),
    editHost: (host) => openHostEditor(host),
    deleteHost: (hostId) => void deleteHost(hostId),
    openTerminal: () => openHostInNewTab(LOCALHOST_HOST_ID),
    toggleAi: aiPanel.toggle,
    openNewTabPicker,
    openBrowser: createBrowserTab,
    openMarketplace: openMarketplaceTab,
    loadWorkspace: (item) => void loadSavedWorkspace(item as SavedWorkspaceItem),
  });

  useResizePulses(aiPanel.mounted, sidebarVisible, effectiveFocus);

  useAppShortcuts({
    // With the picker open the close key closes the picker, and no tab.
    closeFocusedTab: () => (newTabPickerOpen ? setNewTabPickerOpen(false) : void closeFocusedTab()),
    openNewTabPicker,
    openSettingsTab,
    toggleSplitOrientation,
    toggleAiPanel: aiPanel.toggle,
    toggleCollabPanel: collabPanel.toggle,
    toggleSidebar,
    cycleFocusedTab,
  });

  const closeHostEditor = useCallback(() => setHostEditor({ open: false, host: null }), []);
  const saveHostEditor = useCallback(
    async (host: Host, credentials: Credentials) => {
      const refused = await saveHost(host, credentials, hostEditor.host);
      if (!refused) closeHostEditor();
      return refused;
    },
    [hostEditor.host, closeHostEditor],
  );
  const { PluginActionPanel, PluginQuickToggle, AIChatPanel, CollabPanel, NewTabPicker } = appRegistry.regions;
  const aiShellStyle: CSSProperties = { width: aiPanelWidth, flexBasis: aiPanelWidth };

  return (
    <AppRegistryContext.Provider value={appRegistry}>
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
        <WindowResizeHandles />
        <main className={`main ${sidebarVisible ? 'main--with-sidebar' : 'main--full-width'}`}>
          <div className="workspace-shell">
            <WorkspaceTabBar
              onRequestNewTab={openNewTabPicker}
              aiPanelVisible={aiPanel.isOpen}
              onToggleAiPanel={aiPanel.toggle}
              collabPanelVisible={collabPanel.isOpen}
              onToggleCollabPanel={collabPanel.toggle}
              sidebarVisible={sidebarVisible}
              onToggleSidebar={toggleSidebar}
            />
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
      <HostModal isOpen={hostEditor.open} editingHost={hostEditor.host} onClose={closeHostEditor} onSave={saveHostEditor} />
      {newTabPickerOpen && NewTabPicker && (
        <NewTabPicker
          hosts={hosts}
          savedWorkspaces={savedWorkspaces}
          onCreateHostTab={(hostId) => createHostTab(hostId) && closeNewTabPicker()}
          onCreateBrowserTab={() => createBrowserTab() && closeNewTabPicker()}
          onCreateWorkspaceTab={(picked) => {
            const item = savedWorkspaces.find((saved) => saved.id === picked.id);
            if (item && createWorkspaceTab(item)) closeNewTabPicker();
          }}
          onClose={closeNewTabPicker}
        />
      )}
    </AppRegistryContext.Provider>
  );
}

export default App;
