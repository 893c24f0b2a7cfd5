// The desktop notice that an agent request has finished.
export const COMPLETION_TITLE = 'Vantrel Agent';
export const COMPLETION_BODY = 'Task completed.';

type NotificationFacility = Pick<typeof Notification, 'permission' | 'requestPermission'> & (new (title: string, options?: NotificationOptions) => Notification);

/** Shows the notice when permission is granted, or asks for it once when not yet denied. */
export async function notifyTaskCompleted(facility: NotificationFacility | undefined = globalThis.Notification): Promise<void> {
  if (!facility) return;
  try {
    const permission = facility.permission === 'default' ? await facility.requestPermission() : facility.permission;
    if (permission === 'granted') new facility(COMPLETION_TITLE, { body: COMPLETION_BODY });
  } catch {
    // A notice that cannot be shown is no failure of the request.
  }
}
