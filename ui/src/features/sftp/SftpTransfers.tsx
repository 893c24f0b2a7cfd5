import { transferPercent, type TransferRows } from './transferRows';

/** One row per transfer under way, with its share done. */
export function SftpTransfers({ rows }: { rows: TransferRows }) {
  const entries = Object.entries(rows);
  if (entries.length === 0) return null;
  return (
    <div className="sftp-transfers" aria-label="Transfers">
      {entries.map(([id, row]) => {
        const percent = transferPercent(row);
        return (
          <div key={id} className="sftp-transfer" data-transfer-id={id}>
            <div className="sftp-transfer__line">
              <span className="sftp-transfer__name">{row.name}</span>
              <span className="sftp-transfer__percent">{percent}%</span>
            </div>
            <div className="sftp-transfer__track">
              <div className="sftp-transfer__bar" style={{ width: `${percent}%` }} />
            </div>
          </div>
        );
      })}
    </div>
  );
}
