import { useEffect, useRef, type ReactNode } from 'react';
import type { SavedWorkspaceItem } from './savedWorkspacesStorage';
import { DialogFooter } from '../../components/DialogFooter';
import { ModalDialog } from '../../components/ModalDialog';

function Dialog({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  return (
    <ModalDialog label={title} className="saved-workspace-dialog" onClose={onClose}>
      <div className="saved-workspace-dialog__title">{title}</div>
      {children}
    </ModalDialog>
  );
}

export interface SaveWorkspaceDialogProps {
  name: string;
  onNameChange: (name: string) => void;
  onSave: () => void;
  onClose: () => void;
}

export function SaveWorkspaceDialog({ name, onNameChange, onSave, onClose }: SaveWorkspaceDialogProps) {
  const empty = name.trim() === '';
  return (
    <Dialog title="Save workspace as…" onClose={onClose}>
      <input
        className="form-input"
        placeholder="Name"
        aria-label="Workspace name"
        autoFocus
        value={name}
        onChange={(event) => onNameChange(event.target.value)}
        onKeyDown={(event) => event.key === 'Enter' && !empty && onSave()}
      />
      <DialogFooter className="saved-workspace-dialog__actions" onCancel={onClose} confirmLabel="Save" confirmDisabled={empty} onConfirm={onSave} />
    </Dialog>
  );
}

export interface UpdateWorkspaceDialogProps {
  items: readonly SavedWorkspaceItem[];
  selectedId: string | null;
  onSelect: (id: string) => void;
  onUpdate: () => void;
  onClose: () => void;
}

export function UpdateWorkspaceDialog({ items, selectedId, onSelect, onUpdate, onClose }: UpdateWorkspaceDialogProps) {
  const list = useRef<HTMLSelectElement>(null);
  useEffect(() => list.current?.focus(), []);
  return (
    <Dialog title="Update saved workspace" onClose={onClose}>
      <select
        ref={list}
        className="form-input saved-workspace-dialog__list"
        size={Math.min(Math.max(items.length, 2), 8)}
        aria-label="Select workspace to update"
        value={selectedId ?? ''}
        onChange={(event) => onSelect(event.target.value)}
      >
        {items.map((item) => (
          <option key={item.id} value={item.id}>
            {item.name}
          </option>
        ))}
      </select>
      <DialogFooter className="saved-workspace-dialog__actions" onCancel={onClose} confirmLabel="Update" confirmDisabled={!selectedId} onConfirm={onUpdate} />
    </Dialog>
  );
}
