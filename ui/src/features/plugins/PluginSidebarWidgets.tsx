import { useEffect, useState } from 'react';
import { pluginEvents } from '../../services/pluginEvents';
import type { PluginSidebarWidgetData } from '../../types/plugin';
import { SidebarWidget } from './SidebarWidget';
import { registerWidget } from './widgetRules';

/** The sidebar's content: one card per plugin that registered a widget, in order of first registration. */
export function PluginSidebarWidgets() {
  const [widgets, setWidgets] = useState<PluginSidebarWidgetData[]>([]);
  useEffect(() => {
    const offRegister = pluginEvents.on('plugin:sidebar-register', (data) => setWidgets((list) => registerWidget(list, data as PluginSidebarWidgetData)));
    const offClear = pluginEvents.on('plugin:sidebar-clear-all', () => setWidgets([]));
    return () => {
      offRegister();
      offClear();
    };
  }, []);
  if (widgets.length === 0) return null;
  return (
    <div className="plugin-widgets">
      {widgets.map((widget) => (
        <SidebarWidget key={widget.pluginId} widget={widget} />
      ))}
    </div>
  );
}
