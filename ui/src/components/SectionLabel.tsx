/** The heading of one block of a settings section. */
export function SectionLabel({ children }: { children: string }) {
  return <h3 className="settings-v2__section-label">{children}</h3>;
}
