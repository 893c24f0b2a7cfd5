import { DialogField, DialogSection, RadioOption } from '../../components/dialogForm';
import type { AuthType } from '../../types/records';
import type { HostFormSectionProps } from './hostFormSection';

/** The host dialog's credentials: password or key (with the keys found in ~/.ssh), and agent forwarding. */
export function HostCredentialsSection({ form, set, keys, local }: HostFormSectionProps & { keys: string[]; local: boolean }) {
  const toggleAgent = () => set('agentForwarding', !form.agentForwarding);
  return (
    <DialogSection label="Credentials">
      {!local && (
        <div className="radio-group">
          <RadioOption<AuthType> name="host-auth" value="password" current={form.authType === 'password'} label="Password" onPick={(v) => set('authType', v)} />
          <RadioOption<AuthType> name="host-auth" value="key" current={form.authType === 'key'} label="SSH Key" onPick={(v) => set('authType', v)} />
        </div>
      )}
      {form.authType === 'password' ? (
        <DialogField>
          <input className="form-input" type="password" placeholder="Password" value={form.password} onChange={(e) => set('password', e.target.value)} />
        </DialogField>
      ) : (
        <>
          <DialogField>
            <select className="form-input" aria-label="SSH key" value={form.privateKeyPath} onChange={(e) => set('privateKeyPath', e.target.value)}>
              {keys.length > 0 && !keys.includes(form.privateKeyPath) && (
                <option value={form.privateKeyPath}>{form.privateKeyPath.split('/').pop() || 'Choose a key'}</option>
              )}
              {keys.length === 0 ? (
                <option value="">No keys found in ~/.ssh</option>
              ) : (
                keys.map((path) => (
                  <option key={path} value={path}>
                    {path.split('/').pop()}
                  </option>
                ))
              )}
            </select>
          </DialogField>
          <DialogField>
            <input className="form-input" type="password" placeholder="Passphrase (leave empty if none)" value={form.passphrase} onChange={(e) => set('passphrase', e.target.value)} />
          </DialogField>
        </>
      )}
      <div
        className={`host-modal__toggle-row${form.agentForwarding ? ' host-modal__toggle-row--on' : ''}`}
        role="switch"
        tabIndex={0}
        aria-checked={form.agentForwarding}
        onClick={toggleAgent}
        onKeyDown={(e) => {
          if (e.key === ' ' || e.key === 'Enter') {
            e.preventDefault();
            toggleAgent();
          }
        }}
      >
        <span className="host-modal__toggle-label">Agent forwarding (SSH -A)</span>
        <span className="host-modal__switch" aria-hidden="true" />
      </div>
    </DialogSection>
  
  );
}
