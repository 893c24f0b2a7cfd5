// The transport seam lives in lib/ (the page's bridges use it too); the feature's modules and
// tests that name it here get the same one.
export { providerTransport, setProviderTransport, type ProviderRequestInit, type ProviderResponse, type ProviderTransport } from '../../lib/providerTransport';
