// What the start-up uses before the application loads.
export { applyPreferenceMap, reconcileAccountOwner } from './preferenceMap';
