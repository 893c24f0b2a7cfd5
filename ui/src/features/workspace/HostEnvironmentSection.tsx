import { DialogSection } from '../../components/dialogForm';
import type { HostFormSectionProps } from './hostFormSection';

/** The host dialog's environment variables, one row each. */
export function HostEnvironmentSection({ form, set }: HostFormSectionProps) {
  const updateEnv = (index: number, field: 'key' | 'value', value: string) =>
    set('environmentVariables', form.environmentVariables.map((row, i) => (i === index ? { ...row, [field]: value } : row)));
  return (
    <DialogSection label="Environment Variables">
      {form.environmentVariables.map((row, index) => (
        <div className="host-modal__env-row" key={index}>
          <input className="form-input host-modal__env-key" placeholder="KEY" value={row.key} onChange={(e) => updateEnv(index, 'key', e.target.value)} />
          <span className="host-modal__env-eq">=</span>
          <input className="form-input host-modal__env-value" placeholder="value" value={row.value} onChange={(e) => updateEnv(index, 'value', e.target.value)} />
          <button
            type="button"
            className="host-modal__env-remove"
            aria-label="Remove variable"
            onClick={() => set('environmentVariables', form.environmentVariables.filter((_, i) => i !== index))}
          >
            ×
          </button>
        </div>
      ))}
      <button type="button" className="btn btn-sm btn-ghost" onClick={() => set('environmentVariables', [...form.environmentVariables, { key: '', value: '' }])}>
        Add variable
      </button>
    </DialogSection>
  );
}
