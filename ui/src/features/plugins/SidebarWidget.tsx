import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { pluginEvents } from '../../services/pluginEvents';
import type { PluginSidebarWidgetData } from '../../types/plugin';
import { PluginIcon, WIDGET_ICONS } from './PluginIcon';
import { isChecklist, widgetAccent, widgetCount } from './widgetRules';

const EXIT_MS = 200;
const POP_MS = 320;

/** One plugin's sidebar card; it changes only when the plugin registers it again. */
export function SidebarWidget({ widget }: { widget: PluginSidebarWidgetData }) {
  const { pluginId, items } = widget;
  const [leaving, setLeaving] = useState<ReadonlySet<string>>(new Set());
  const [popping, setPopping] = useState(false);
  const [text, setText] = useState('');
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const checklist = isChecklist(items);
  const count = widgetCount(items);
  const { accent, glow } = widgetAccent(widget.accentColor);

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  // New items from the plugin end every exit still running, and a new count pops.
  const [seenItems, setSeenItems] = useState(items);
  if (seenItems !== items) {
    if (seenItems.length !== items.length) setPopping(true);
    setSeenItems(items);
    setLeaving(new Set());
  }
  useEffect(() => {
    if (!popping) return;
    const timer = setTimeout(() => setPopping(false), POP_MS);
    return () => clearTimeout(timer);
  }, [popping, items.length]);

  const remove = (itemId: string) => {
    setLeaving((set) => new Set([...set, itemId]));
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      pluginEvents.emit('sidebar:delete', { pluginId, itemId });
    }, EXIT_MS);
    timers.current.add(timer);
  };

  const style = { '--widget-accent': accent, '--widget-glow': glow } as CSSProperties;
  return (
    <section className="plugin-widget" style={style} aria-label={widget.title} data-plugin-id={pluginId}>
      <header className="plugin-widget__header">
        <span className="plugin-widget__icon">
          <PluginIcon name={widget.icon} drawn={WIDGET_ICONS} size={16} />
        </span>
        <span className="plugin-widget__title">{widget.title}</span>
        {count !== null && (
          <span className={`plugin-widget__count${popping ? ' is-popping' : ''}`} aria-label={`${count} items`}>
            {count}
          </span>
        )}
      </header>
      <div className="plugin-widget__body">
        {items.length === 0 && <div className="plugin-widget__empty">{widget.emptyText ?? 'Nothing here yet'}</div>}
        {items.map((item) => (
          <div key={item.id} className={`plugin-widget__item${item.done ? ' is-done' : ''}${leaving.has(item.id) ? ' is-leaving' : ''}`}>
            {checklist && (
              <button
                type="button"
                className="plugin-widget__check"
                role="checkbox"
                aria-checked={item.done === true}
                aria-label={item.done ? 'Mark incomplete' : 'Mark complete'}
                onClick={() => pluginEvents.emit('sidebar:check', { pluginId, itemId: item.id, done: !item.done })}
              />
            )}
            <div className="plugin-widget__text">
              <span className="plugin-widget__label">{item.text}</span>
              {item.meta !== undefined && <span className="plugin-widget__meta">{item.meta}</span>}
            </div>
            <button type="button" className="plugin-widget__delete" aria-label="Delete" onClick={() => remove(item.id)}>
              ×
            </button>
          </div>
        ))}
      </div>
      {widget.inputPlaceholder !== undefined && (
        <input
          className="plugin-widget__input"
          value={text}
          placeholder={widget.inputPlaceholder}
          aria-label={widget.inputPlaceholder}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== 'Enter') return;
            const added = text.trim();
            if (!added) return;
            setText('');
            pluginEvents.emit('sidebar:add', { pluginId, text: added });
          }}
        />
      )}
    </section>
  );
}
