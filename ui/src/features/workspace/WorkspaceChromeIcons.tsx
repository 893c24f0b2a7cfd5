import type { ReactNode } from 'react';
import type { PaneKind } from '../../types/records';

function Icon({ size = 16, children }: { size?: number; children: ReactNode }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      {children}
    </svg>
  );
}

export const IconTerminal = () => (
  <Icon>
    <rect x="1.5" y="2.5" width="13" height="11" rx="2" />
    <path d="M4.5 6.5 6.5 8l-2 1.5M8 10.5h3.5" />
  </Icon>
);
export const IconSftpFolder = () => (
  <Icon>
    <path d="M1.5 4.5a1 1 0 0 1 1-1h3.5l1.5 1.5h6a1 1 0 0 1 1 1v6.5a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1z" />
  </Icon>
);
export const IconSplit = () => (
  <Icon>
    <rect x="1.5" y="2.5" width="13" height="11" rx="2" />
    <path d="M8 2.5v11" />
  </Icon>
);
export const IconPlus = () => (
  <Icon>
    <path d="M8 3v10M3 8h10" />
  </Icon>
);
export const IconSettings = () => (
  <Icon>
    <circle cx="8" cy="8" r="2.2" />
    <path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" />
  </Icon>
);
export const IconBrowser = () => (
  <Icon>
    <circle cx="8" cy="8" r="6.5" />
    <path d="M1.5 8h13M8 1.5c2 2 2 11 0 13M8 1.5c-2 2-2 11 0 13" />
  </Icon>
);
export const IconFileCode = () => (
  <Icon>
    <path d="M3.5 1.5h6l3 3v10h-9z M9.5 1.5v3h3" />
    <path d="M6.5 8 5 9.5 6.5 11M9.5 8 11 9.5 9.5 11" />
  </Icon>
);
export const IconHome = () => (
  <Icon size={14}>
    <path d="M2 7.5 8 2.5l6 5M3.5 6.5v7h9v-7" />
  </Icon>
);

export function KindIcon({ kind }: { kind: PaneKind }) {
  switch (kind) {
    case 'home':
      return <IconHome />;
    case 'settings':
      return <IconSettings />;
    case 'browser':
      return <IconBrowser />;
    case 'editor':
      return <IconFileCode />;
    case 'sftp':
      return <IconSftpFolder />;
    default:
      return <IconTerminal />;
  }
}
