import type { AddressBarProps } from './BrowserAddressBar';

/** What the panel hands to the mode that shows its page. */
export interface ModeProps {
  paneId: string;
  currentUrl: string;
  otherPaneDragged: boolean;
  settle: (url: string) => void;
  address: AddressBarProps;
}
