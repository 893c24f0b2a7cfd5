import { AIProvidersSection } from './AIProvidersSection';
import { ModelsSection } from './ModelsSection';

export function AISettingsTab() {
  return (
    <>
      <AIProvidersSection />
      <ModelsSection />
    </>
  );
}
