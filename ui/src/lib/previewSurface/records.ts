import type { CredsApi, HostsApi } from '../../types/api';
import type { Credentials, Host } from '../../types/records';
import { isRecord, pageSecretsAllowed, PREVIEW_CRED_PREFIX, PREVIEW_HOSTS_KEY, readJson, SECRETS_REFUSED, writeJson } from './storage';

export function previewHosts(): HostsApi {
  return {
    load: async () => {
      const list = readJson(PREVIEW_HOSTS_KEY);
      return Array.isArray(list) ? (list as Host[]) : [];
    },
    save: async (list) => writeJson(PREVIEW_HOSTS_KEY, list),
  };
}

export function previewCreds(): CredsApi {
  return {
    get: async (id) => {
      if (!pageSecretsAllowed()) return {};
      const cred = readJson(PREVIEW_CRED_PREFIX + id);
      return isRecord(cred) ? (cred as Credentials) : {};
    },
    set: async (id, cred) => {
      if (!pageSecretsAllowed()) throw SECRETS_REFUSED;
      writeJson(PREVIEW_CRED_PREFIX + id, cred);
    },
  };
}
