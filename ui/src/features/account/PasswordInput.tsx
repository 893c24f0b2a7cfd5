import { useState } from 'react';
import './password-input.css';

interface PasswordInputProps {
  className: string;
  buttonClassName: string;
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  showLabel: string;
  hideLabel: string;
  id?: string;
  autoComplete?: string;
}

/** A password input with its own show/hide button. */
export function PasswordInput({ className, buttonClassName, value, onChange, placeholder, showLabel, hideLabel, id, autoComplete }: PasswordInputProps) {
  const [shown, setShown] = useState(false);
  return (
    <span className="account-password">
      <input
        id={id}
        className={className}
        type={shown ? 'text' : 'password'}
        value={value}
        placeholder={placeholder}
        autoComplete={autoComplete}
        onChange={(event) => onChange(event.target.value)}
      />
      <button type="button" className={buttonClassName} aria-label={shown ? hideLabel : showLabel} onClick={() => setShown((s) => !s)}>
        {shown ? 'Hide' : 'Show'}
      </button>
    </span>
  );
}
