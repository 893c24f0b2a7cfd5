import { SectionLabel } from '../../components/SectionLabel';

/** The place of a tab whose settings this version does not have yet. */
export function UnavailableSection({ label }: { label: string }) {
  return (
    <div className="settings-v2__content">
      <section className="settings-v2__section">
        <SectionLabel>{label}</SectionLabel>
        <div className="settings-v2__surface">
          <p className="settings-v2__card-subtitle">These settings are not part of this version yet.</p>
        </div>
      </section>
    </div>
  );
}
