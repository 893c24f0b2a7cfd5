import { useCollabStore } from './useCollabStore';

/** A shared folder for a guest who may not type: the host's last listing, to read. */
export function GuestListing({ stream }: { stream: string }) {
  const listing = useCollabStore((s) => s.sftpByStream[stream]);
  if (!listing) return <div className="collab-guest__state">Waiting for the host to open a folder…</div>;
  return (
    <div className="collab-guest__listing">
      <div className="collab-guest__path">{listing.path || '/'}</div>
      <ul aria-label="Shared folder">
        {listing.files.map((file) => (
          <li key={file.name} className="collab-guest__file">
            <span className="collab-guest__file-type">{file.type === 'd' ? 'dir' : 'file'}</span>
            <span className="collab-guest__file-name">{file.name}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
