import type { ProviderTransport } from '../../ui/src/lib/providerTransport';

export const nodeTransport: ProviderTransport;
