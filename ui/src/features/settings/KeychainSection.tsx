import { markAccountDirty } from '../../lib/accountDirty';
import { useCallback, useEffect, useState } from 'react';
import { SectionLabel } from '../../components/SectionLabel';
import { useAppStore } from '../../store/useAppStore';
import { buildKeychainRows, type KeychainRow } from './keychainRows';
import { PadlockIcon } from './settingsIcons';

/** The settings tab "Keychain": the hosts with a stored password or passphrase, each clearable. */
export function KeychainSection() {
  const hosts = useAppStore((s) => s.hosts);
  const [rows, setRows] = useState<KeychainRow[]>([]);
  const [clearing, setClearing] = useState<string | null>(null);

  const read = useCallback(() => buildKeychainRows(hosts, (id) => window.api.creds.get(id)), [hosts]);
  const reload = async () => setRows(await read());

  // Built anew whenever the host list changes; a list that arrives after unmount is dropped.
  useEffect(() => {
    let mounted = true;
    void read().then((built) => mounted && setRows(built));
    return () => {
      mounted = false;
    };
  }, [read]);

  const clear = async (hostId: string) => {
    setClearing(hostId);
    try {
      await window.api.creds.set(hostId, {});
      markAccountDirty();
    } catch {
      // The list read afterwards shows what the store kept.
    }
    try {
      await reload();
    } finally {
      setClearing(null);
    }
  };

  return (
    <div className="settings-v2__content">
      <section className="settings-v2__section">
        <SectionLabel>Stored Credentials</SectionLabel>
        <div className="settings-v2__surface">
          {rows.length === 0 ? (
            <div className="keychain-empty">
              <PadlockIcon size={28} keyhole />
              <span>No credentials stored</span>
            </div>
          ) : (
            <div className="keychain-list">
              {rows.map((row) => (
                <div key={row.hostId} className="keychain-item">
                  <span className="keychain-item__icon">
                    <PadlockIcon size={14} keyhole={false} />
                  </span>
                  <div className="keychain-item__info">
                    <div className="keychain-item__name">{row.name}</div>
                    <div className="keychain-item__meta">
                      {row.hostname}
                      {row.hasPassword && <span className="keychain-item__badge">password</span>}
                      {row.hasPassphrase && <span className="keychain-item__badge">passphrase</span>}
                    </div>
                  </div>
                  <button
                    type="button"
                    className="keychain-item__clear"
                    disabled={clearing === row.hostId}
                    aria-label={`Clear credentials for ${row.name}`}
                    onClick={() => void clear(row.hostId)}
                  >
                    {clearing === row.hostId ? 'Clearing...' : 'Clear'}
                  </button>
                </div>
              ))}
            </div>
          )}
        </div>
      </section>
    </div>
  );
}
