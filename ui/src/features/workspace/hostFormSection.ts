import type { HostFormValues } from './hostForm';

export type SetHostField = <K extends keyof HostFormValues>(key: K, value: HostFormValues[K]) => void;

/** What a section of the host dialog reads and writes. */
export interface HostFormSectionProps {
  form: HostFormValues;
  set: SetHostField;
}
