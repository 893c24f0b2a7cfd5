import { useState, type FormEvent } from 'react';
import { login, register } from './account';
import { canRegister, cardError, usernameFits, type CardFields, type CardMode } from './cardValidation';
import { OwnerQuestion, pullAndOpen } from './OwnerQuestion';
import { previousOwnerOfThisDevice, type PreviousOwner } from './ownerSwitch';
import { PasswordInput } from './PasswordInput';
import { StrengthMeter } from './StrengthMeter';

const EMPTY: CardFields = { identifier: '', username: '', password: '', confirm: '' };

/** The sign-in and registration card. */
export function SignInCard() {
  const [mode, setMode] = useState<CardMode>('login');
  const [fields, setFields] = useState<CardFields>(EMPTY);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [previous, setPrevious] = useState<PreviousOwner | null>(null);
  const set = (name: keyof CardFields) => (value: string) => setFields((f) => ({ ...f, [name]: value }));
  const registering = mode === 'register';

  const stop = (text: string) => {
    setError(text);
    setBusy(false);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setError('');
    const problem = cardError(mode, fields);
    if (problem) return setError(problem);
    setBusy(true);
    const reply = registering ? await register(fields.identifier, fields.password, fields.username) : await login(fields.identifier, fields.password);
    if (reply.error !== undefined) return stop(String(reply.error));
    // Nothing is pulled or pushed before the user said what becomes of another account's data.
    const other = await previousOwnerOfThisDevice();
    if (other) {
      setPrevious(other);
      setBusy(false);
      return;
    }
    const failure = await pullAndOpen();
    if (failure !== null) stop(failure);
  };

  const switchMode = () => {
    const next: CardMode = registering ? 'login' : 'register';
    setMode(next);
    setError('');
    if (next === 'register') setFields((f) => ({ ...f, identifier: '' }));
  };

  const usernameWrong = fields.username !== '' && !usernameFits(fields.username);
  const confirmState = fields.confirm === '' ? '' : fields.confirm === fields.password ? ' auth-gate__input--match' : ' auth-gate__input--wrong';

  return (
    <div className="auth-gate__card">
      <div className="auth-gate__brand">
        <img className="auth-gate__logo" src="/icon.png" alt="Vantrel" />
        <h1 className="auth-gate__title">{registering ? 'Create your account' : 'Sign in to your account'}</h1>
      </div>
      {previous ? (
        <OwnerQuestion previous={previous} />
      ) : (
        <form className="auth-gate__form" onSubmit={(event) => void submit(event)} noValidate={!registering}>
          <label className="auth-gate__field">
            <span className="auth-gate__label">{registering ? 'Email' : 'Email or username'}</span>
            <input
              className="auth-gate__input"
              type={registering ? 'email' : 'text'}
              autoFocus
              value={fields.identifier}
              placeholder={registering ? 'you@example.com' : 'you@example.com or your handle'}
              onChange={(event) => set('identifier')(event.target.value)}
            />
          </label>
          {registering && (
            <label className="auth-gate__field">
              <span className="auth-gate__label">Username</span>
              <input
                className={`auth-gate__input${usernameWrong ? ' auth-gate__input--wrong' : ''}`}
                value={fields.username}
                placeholder="3-32 chars: letters, numbers, _ or -"
                onChange={(event) => set('username')(event.target.value)}
              />
              {usernameWrong && <span className="auth-gate__hint auth-gate__hint--wrong">3-32 characters: letters, numbers, _ or -</span>}
            </label>
          )}
          <label className="auth-gate__field">
            <span className="auth-gate__label">Password</span>
            <PasswordInput
              className="auth-gate__input"
              buttonClassName="auth-gate__reveal"
              value={fields.password}
              onChange={set('password')}
              placeholder={registering ? 'at least 8 characters' : 'your password'}
              showLabel="Show password"
              hideLabel="Hide password"
              autoComplete={registering ? 'new-password' : 'current-password'}
            />
            {registering && <StrengthMeter password={fields.password} />}
          </label>
          {registering && (
            <label className="auth-gate__field">
              <span className="auth-gate__label">Confirm password</span>
              <PasswordInput
                className={`auth-gate__input${confirmState}`}
                buttonClassName="auth-gate__reveal"
                value={fields.confirm}
                onChange={set('confirm')}
                placeholder="repeat your password"
                showLabel="Show"
                hideLabel="Hide"
                autoComplete="new-password"
              />
              {fields.confirm !== '' && (
                <span className={`auth-gate__hint${fields.confirm === fields.password ? ' auth-gate__hint--match' : ' auth-gate__hint--wrong'}`}>
                  {fields.confirm === fields.password ? 'Passwords match' : 'Passwords do not match'}
                </span>
              )}
            </label>
          )}
          {error && (
            <p className="auth-gate__error" role="alert">
              {error}
            </p>
          )}
          {registering && (
            <p className="auth-gate__note">
              Your data is encrypted with your password before it leaves this device. If you forget your password, your saved host credentials cannot be
              recovered.
            </p>
          )}
          <button type="submit" className="auth-gate__submit" disabled={busy || (registering && !canRegister(fields))}>
            {busy ? 'Please wait…' : registering ? 'Create account' : 'Sign in'}
          </button>
        </form>
      )}
      {!previous && (
        <p className="auth-gate__switch">
          {registering ? 'Already have an account?' : 'No account?'}{' '}
          <button type="button" className="auth-gate__switch-button" onClick={switchMode}>
            {registering ? 'Sign in' : 'Create one'}
          </button>
        </p>
      )}
    </div>
  );
}
