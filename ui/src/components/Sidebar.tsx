import { regions } from '../app/regions';

/** The plugin sidebar; hosts live on the home screen, not here. */
export function Sidebar() {
  const { PluginSidebarWidgets } = regions;
  return (
    <div className="sidebar">
      <div className="sidebar-scroll">{PluginSidebarWidgets && <PluginSidebarWidgets />}</div>
    </div>
  );
}
