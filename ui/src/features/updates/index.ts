// The feature's face: what other features and the composition root may use of it.
export { NotificationsBell } from './NotificationsBell';
export { UpdateCheckCard } from './UpdateCheckCard';
