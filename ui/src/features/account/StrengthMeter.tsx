import './password-input.css';
import { passwordStrength } from './passwordStrength';

/** The strength bar and its label, once something is typed. */
export function StrengthMeter({ password }: { password: string }) {
  if (password === '') return null;
  const { score, label } = passwordStrength(password);
  return (
    <div className="auth-gate__strength" aria-label={`Password strength: ${label}`}>
      <div className="auth-gate__strength-track">
        <div className={`auth-gate__strength-fill auth-gate__strength-fill--${score}`} style={{ width: `${(score / 3) * 100}%` }} />
      </div>
      <span className={`auth-gate__strength-label auth-gate__strength-label--${score}`}>{label}</span>
    </div>
  );
}
