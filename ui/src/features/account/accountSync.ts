// What the start-up uses before the application loads.
export { applyPreferenceMap, ownedByAnotherAccount, reconcileAccountOwner } from './preferenceMap';
