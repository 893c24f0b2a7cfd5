import { useEffect, type FormEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import type { SftpPanelController } from './useSftpPanelController';
import { DialogFooter } from '../../components/DialogFooter';

function DialogFrame({ title, c, children }: { title: string; c: SftpPanelController; children: ReactNode }) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && c.closeDialog();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [c]);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void c.submitDialog();
  };
  return createPortal(
    <div className="modal-overlay sftp-dialog-overlay" onMouseDown={(event) => event.target === event.currentTarget && c.closeDialog()}>
      <form className="modal sftp-dialog" role="dialog" aria-modal="true" aria-label={title} onSubmit={submit}>
        <h2 className="sftp-dialog__title">{title}</h2>
        {children}
        {c.error && (
          <div className="sftp-dialog__error" role="alert">
            {c.error}
          </div>
        )}
      </form>
    </div>,
    document.body,
  );
}

function Actions({ label, disabled, danger, c, focusSubmit }: { label: string; disabled?: boolean; danger?: boolean; c: SftpPanelController; focusSubmit?: boolean }) {
  return (
    <DialogFooter
      className="sftp-dialog__actions"
      onCancel={c.closeDialog}
      confirmLabel={label}
      confirmDisabled={disabled}
      confirmClassName={`btn ${danger ? 'sftp-btn-danger' : 'sftp-btn-primary'}`}
      focusConfirm={focusSubmit}
    />
  );
}

const kindWord = (isDir: boolean) => (isDir ? 'folder' : 'file');

/** A dialog that asks for one text, confirmed by the button named as its title. */
function TextDialog({ title, text, field, value, onChange, c }: { title: string; text: string; field: string; value: string; onChange: (value: string) => void; c: SftpPanelController }) {
  return (
    <DialogFrame title={title} c={c}>
      <p className="sftp-dialog__text">{text}</p>
      <input className="sftp-dialog__input" aria-label={field} placeholder={field} value={value} autoFocus onChange={(event) => onChange(event.target.value)} />
      <Actions label={title} disabled={value.trim() === ''} c={c} />
    </DialogFrame>
  );
}

/** The create, move, rename and delete dialogs; one shows at a time. */
export function SftpDialogs({ c }: { c: SftpPanelController }) {
  const dialog = c.dialog;
  if (!dialog) return null;
  switch (dialog.kind) {
    case 'create': {
      const label = dialog.mode === 'folder' ? 'Folder name' : 'File name';
      return (
        <DialogFrame title="Create" c={c}>
          <div className="sftp-dialog__tabs" role="tablist">
            {(['folder', 'file'] as const).map((mode) => (
              <button
                key={mode}
                type="button"
                role="tab"
                aria-selected={dialog.mode === mode}
                className={`sftp-dialog__tab${dialog.mode === mode ? ' is-active' : ''}`}
                onClick={() => c.setDialog({ ...dialog, mode })}
              >
                {mode === 'folder' ? 'Folder' : 'File'}
              </button>
            ))}
          </div>
          <p className="sftp-dialog__text">
            Create a {dialog.mode} inside {c.currentPath}
          </p>
          <input
            className="sftp-dialog__input"
            aria-label={label}
            placeholder={dialog.mode === 'folder' ? 'Enter folder name' : 'Enter file name'}
            value={dialog.name}
            autoFocus
            onChange={(event) => c.setDialog({ ...dialog, name: event.target.value })}
          />
          <input
            className="sftp-dialog__input"
            aria-label="Optional destination path"
            placeholder={`Optional path (default: ${c.currentPath})`}
            value={dialog.folder}
            onChange={(event) => c.setDialog({ ...dialog, folder: event.target.value })}
          />
          <Actions label="Create" disabled={dialog.name.trim() === ''} c={c} />
        </DialogFrame>
      );
    }
    case 'move':
      return (
        <TextDialog
          title="Move"
          text={`Move ${kindWord(dialog.entry.isDir)} ${dialog.entry.name}`}
          field="Destination path"
          value={dialog.destination}
          onChange={(destination) => c.setDialog({ ...dialog, destination })}
          c={c}
        />
      );
    case 'rename':
      return (
        <TextDialog
          title="Rename"
          text={`Rename ${dialog.entry.name}`}
          field="New name"
          value={dialog.name}
          onChange={(name) => c.setDialog({ ...dialog, name })}
          c={c}
        />
      );
    case 'delete':
      return (
        <DialogFrame title="Delete" c={c}>
          <p className="sftp-dialog__text">
            Delete {kindWord(dialog.entry.isDir)} {dialog.entry.name}?
          </p>
          <Actions label="Delete" danger focusSubmit c={c} />
        </DialogFrame>
      );
  }
}
