import type { ProviderTransport } from '../../ui/src/features/ai';

export const nodeTransport: ProviderTransport;
