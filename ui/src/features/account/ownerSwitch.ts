import { LOCALHOST_HOST_ID } from '../../model/localHost';
import { getStatus } from './account';
import { ownedByAnotherAccount, storedAccountOwner } from './preferenceMap';

export interface PreviousOwner {
  owner: string;
  email: string;
  hostCount: number;
}

/**
 * After a sign-in: the account whose data this device still holds, when it is not the one that
 * signed in. Null when the device was never stamped (it adopts) or the owner is the same.
 */
export async function previousOwnerOfThisDevice(): Promise<PreviousOwner | null> {
  const owner = storedAccountOwner();
  if (owner === '') return null;
  const email = (await getStatus().catch(() => null))?.email ?? '';
  if (!ownedByAnotherAccount(email)) return null;
  const hosts = await window.api.hosts.load().catch(() => []);
  return { owner, email, hostCount: hosts.filter((host) => host.id !== LOCALHOST_HOST_ID).length };
}
