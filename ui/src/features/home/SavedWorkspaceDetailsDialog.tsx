import { useState } from 'react';
import type { Host } from '../../types/records';
import { IconFolder, IconGlobe, IconGear, IconTerminal } from './HomeIcons';
import type { SavedWorkspaceItem } from '../savedWorkspaces';
import { detailsHostEntries, editedSlot } from '../savedWorkspaces';
import { removePaneFromWorkspaceSnapshot, type SerializedPaneSlot, type WorkspaceSnapshot } from '../savedWorkspaces';
import { DialogFooter } from '../../components/DialogFooter';
import { ModalDialog } from '../../components/ModalDialog';

const KINDS: SerializedPaneSlot['kind'][] = ['terminal', 'sftp', 'settings', 'browser'];

function KindIcon({ kind }: { kind: SerializedPaneSlot['kind'] }) {
  if (kind === 'settings') return <IconGear size={16} />;
  if (kind === 'browser') return <IconGlobe size={16} />;
  if (kind === 'sftp') return <IconFolder size={16} />;
  return <IconTerminal size={16} />;
}

export interface SavedWorkspaceDetailsDialogProps {
  item: SavedWorkspaceItem;
  hosts: readonly Host[];
  onClose: () => void;
  onSave: (id: string, patch: { name: string; snapshot: WorkspaceSnapshot }) => void;
}

/** Edits a working copy of a saved workspace's name, panes and layout; nothing is written before Save. */
export function SavedWorkspaceDetailsDialog({ item, hosts, onClose, onSave }: SavedWorkspaceDetailsDialogProps) {
  const [name, setName] = useState(item.name);
  const [snapshot, setSnapshot] = useState(item.snapshot);
  // Another item given: start again from it.
  const [shownId, setShownId] = useState(item.id);
  if (shownId !== item.id) {
    setShownId(item.id);
    setName(item.name);
    setSnapshot(item.snapshot);
  }
  const slots = snapshot.tabPanes;
  const hostEntries = detailsHostEntries(slots, hosts);
  const edit = (index: number, field: keyof SerializedPaneSlot, value: string) =>
    setSnapshot({ ...snapshot, tabPanes: slots.map((slot, i) => (i === index ? editedSlot(slot, field, value) : slot)) });
  const text = (index: number, field: 'sessionTitle' | 'workspacePath' | 'browserUrl', placeholder: string) => (
    <input
      className="form-input"
      placeholder={placeholder}
      aria-label={placeholder}
      value={slots[index][field] ?? ''}
      onChange={(event) => edit(index, field, event.target.value)}
    />
  );

  return (
    <ModalDialog label="Workspace details" className="saved-workspace-details__dialog" onClose={onClose}>
      <div className="saved-workspace-details__head">
        <div>
          <div className="saved-workspace-dialog__title">Workspace details</div>
          <div className="saved-workspace-details__lead">Compact editor for panes, hosts and layout metadata.</div>
        </div>
        <div className="saved-workspace-details__stats">
          <span className="saved-workspace-details__stat">{new Date(item.savedAt).toLocaleDateString()}</span>
          <span className="saved-workspace-details__stat">{slots.length} panes</span>
        </div>
      </div>

      <label className="saved-workspace-details__field">
        <span className="saved-workspace-details__label">Name</span>
        <input className="form-input" aria-label="Name" value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <div className="saved-workspace-details__chips">
        <span className="saved-workspace-details__chip">layout: {snapshot.workspaceLayout.type}</span>
        <span className="saved-workspace-details__chip">hosts can repeat across panes</span>
      </div>

      <div className="saved-workspace-details__label">Hosts</div>
      <div className="saved-workspace-details__chips">
        {hostEntries.length === 0 ? (
          <span className="saved-workspace-details__empty">No host-linked panes.</span>
        ) : (
          hostEntries.map((entry) => (
            <span key={entry} className="saved-workspace-details__pill">
              {entry}
            </span>
          ))
        )}
      </div>

      <div className="saved-workspace-details__label">Panes</div>
      {slots.map((slot, index) => {
        const last = slots.length === 1;
        return (
          <div key={index} className="saved-workspace-details__pane">
            <div className="saved-workspace-details__pane-head">
              <KindIcon kind={slot.kind} />
              <span className="saved-workspace-details__pane-name">Pane {index + 1}</span>
              <span className="saved-workspace-details__pane-kind">{slot.kind}</span>
              <button
                type="button"
                className="saved-workspace-details__remove"
                disabled={last}
                title={last ? 'Workspace must keep at least one pane' : 'Remove pane'}
                onClick={() => setSnapshot(removePaneFromWorkspaceSnapshot(snapshot, index))}
              >
                Remove
              </button>
            </div>
            <div className="saved-workspace-details__pane-row">
              <select className="form-input" aria-label={`Pane ${index + 1} kind`} value={slot.kind} onChange={(event) => edit(index, 'kind', event.target.value)}>
                {[...KINDS, ...(KINDS.includes(slot.kind) ? [] : [slot.kind])].map((kind) => (
                  <option key={kind} value={kind}>
                    {kind}
                  </option>
                ))}
              </select>
              <select className="form-input" aria-label={`Pane ${index + 1} host`} value={slot.hostId ?? ''} onChange={(event) => edit(index, 'hostId', event.target.value)}>
                <option value="">No host</option>
                {hosts.map((host) => (
                  <option key={host.id} value={host.id}>
                    {host.name}
                  </option>
                ))}
              </select>
              {text(index, 'sessionTitle', 'Pane title (optional)')}
              {(slot.kind === 'terminal' || slot.kind === 'sftp') && text(index, 'workspacePath', 'Working path (e.g. /var/www)')}
              {slot.kind === 'browser' && text(index, 'browserUrl', 'Browser URL')}
            </div>
          </div>
        );
      })}

      <DialogFooter
        className="saved-workspace-dialog__actions"
        cancelLabel="Close"
        onCancel={onClose}
        confirmLabel="Save"
        confirmDisabled={name.trim() === ''}
        onConfirm={() => {
          onSave(item.id, { name, snapshot: { ...item.snapshot, tabPanes: snapshot.tabPanes, workspaceLayout: snapshot.workspaceLayout } });
          onClose();
        }}
      />
    </ModalDialog>
  );
}
