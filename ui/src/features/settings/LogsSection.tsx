import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { SectionLabel } from '../../components/SectionLabel';
import { RefreshIcon } from './settingsIcons';
import { filterLogLines, LOG_FILTERS, logLineLevel, type LogFilter } from './logLines';

const LOG_LINES = 800;
const BOTTOM_SLACK_PX = 40;

type LogsRead = [PromiseSettledResult<string | null>, PromiseSettledResult<string[]>];

// Either call may fail on its own; the other's answer is still shown.
function readLogs(): Promise<LogsRead> {
  return Promise.allSettled([window.api.util.getLogPath(), window.api.util.getLogs(LOG_LINES)]);
}

/** The settings tab "Logs": the app's recent log lines, filtered by level and text. */
export function LogsSection() {
  const [lines, setLines] = useState<string[]>([]);
  const [path, setPath] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [filter, setFilter] = useState<LogFilter>('all');
  const [search, setSearch] = useState('');
  const output = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);

  const show = useCallback(([logPath, logLines]: LogsRead) => {
    if (logPath.status === 'fulfilled') setPath(logPath.value);
    if (logLines.status === 'fulfilled') setLines(logLines.value);
    setLoading(false);
  }, []);

  useEffect(() => {
    let mounted = true;
    void readLogs().then((read) => mounted && show(read));
    return () => {
      mounted = false;
    };
  }, [show]);

  const refresh = async () => {
    setLoading(true);
    show(await readLogs());
  };

  useLayoutEffect(() => {
    const box = output.current;
    if (box && atBottom.current) box.scrollTop = box.scrollHeight;
  }, [lines, loading]);

  const shown = filterLogLines(lines, filter, search);
  const searching = search.trim() !== '';

  return (
    <div className="settings-v2__content">
      <section className="settings-v2__section">
        <div className="settings-v2__section-header">
          <SectionLabel>Application Logs</SectionLabel>
          <button type="button" className="settings-v2__ghost-button settings-v2__ghost-button--small" onClick={() => void refresh()}>
            <RefreshIcon />
            Refresh
          </button>
        </div>
        <div className="settings-v2__surface">
          <div className="logs-toolbar">
            <div className="logs-filter">
              {LOG_FILTERS.map((name) => (
                <button
                  key={name}
                  type="button"
                  className={`logs-filter__btn logs-filter__btn--${name}${filter === name ? ' is-active' : ''}`}
                  onClick={() => setFilter(name)}
                >
                  {name}
                </button>
              ))}
            </div>
            <input className="form-input logs-search" placeholder="Search logs..." value={search} onChange={(event) => setSearch(event.target.value)} />
          </div>
          {path && (
            <div className="logs-path" title={path}>
              {path}
            </div>
          )}
          <div
            className="logs-output"
            ref={output}
            onScroll={(event) => {
              const box = event.currentTarget;
              atBottom.current = box.scrollHeight - box.scrollTop - box.clientHeight < BOTTOM_SLACK_PX;
            }}
          >
            {loading ? (
              <div className="logs-empty">Loading...</div>
            ) : shown.length === 0 ? (
              <div className="logs-empty">No log entries{searching ? ' matching filter' : ''}.</div>
            ) : (
              shown.map((line, index) => {
                const level = logLineLevel(line);
                return (
                  <div key={index} className={`logs-line${level ? ` logs-line--${level}` : ''}`}>
                    {line}
                  </div>
                );
              })
            )}
          </div>
        </div>
      </section>
    </div>
  );
}
