import type { Host } from '../../types/records';
import type { SerializedPaneSlot } from './workspaceSnapshot';

/** The hosts a layout's panes use, once each in slot order: "name (user@host:port)", else the id. */
export function detailsHostEntries(slots: readonly SerializedPaneSlot[], hosts: readonly Host[]): string[] {
  const ids = [...new Set(slots.map((slot) => slot.hostId).filter((id): id is string => !!id))];
  return ids.map((id) => {
    const host = hosts.find((h) => h.id === id);
    return host ? `${host.name} (${host.username}@${host.hostname}:${host.port || 22})` : id;
  });
}

/** A slot with one field edited; an emptied text field stores null. */
export function editedSlot(slot: SerializedPaneSlot, field: keyof SerializedPaneSlot, value: string): SerializedPaneSlot {
  if (field === 'kind') return { ...slot, kind: value as SerializedPaneSlot['kind'] };
  return { ...slot, [field]: value === '' ? null : value };
}
