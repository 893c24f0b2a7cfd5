import { useAppRegistry } from './appRegistry';

/** The plugin sidebar; hosts live on the home screen, not here. */
export function Sidebar() {
  const { PluginSidebarWidgets } = useAppRegistry().regions;
  return (
    <div className="sidebar">
      <div className="sidebar-scroll">{PluginSidebarWidgets && <PluginSidebarWidgets />}</div>
    </div>
  );
}
