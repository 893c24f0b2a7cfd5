import { useEffect, useRef, useState } from 'react';
import type { PluginDiffModal } from '../../types/plugin';
import { diffCounts, lastSegment, shortPath } from './diffRules';

/** A side-by-side view of what differs between two files, over the whole page. */
export function DiffModalView({ modal, onClose }: { modal: PluginDiffModal; onClose: () => void }) {
  const [showShared, setShowShared] = useState(false);
  const card = useRef<HTMLDivElement>(null);
  const counts = diffCounts(modal.rows);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  const inSync = counts.left === 0 && counts.right === 0 && !showShared;
  const column = (kind: 'only-left' | 'only-right') =>
    modal.rows
      .filter((row) => row.kind === kind)
      .map((row, i) => (
        <div key={i} className={`plugin-diff__line plugin-diff__line--${kind}`}>
          {(kind === 'only-left' ? row.left : row.right) ?? ''}
        </div>
      ));

  return (
    <div
      className="plugin-diff"
      onPointerDown={(event) => {
        if (!card.current?.contains(event.target as Node)) onClose();
      }}
    >
      <div className="plugin-diff__card" ref={card} role="dialog" aria-label="Diff">
        <div className="plugin-diff__head">
          <span className="plugin-diff__title">
            Diff <strong>{lastSegment(modal.titleLeft)}</strong> vs <strong>{lastSegment(modal.titleRight)}</strong>
          </span>
          <button type="button" className="plugin-diff__shared-toggle" onClick={() => setShowShared((v) => !v)}>
            {counts.shared} shared {showShared ? '(hide)' : '(show)'}
          </button>
          <button type="button" className="plugin-diff__close" aria-label="Close diff" onClick={onClose}>
            ×
          </button>
        </div>
        <div className="plugin-diff__columns-head">
          <div title={modal.titleLeft}>
            {shortPath(modal.titleLeft)} <span className="plugin-diff__count">{counts.left} unique</span>
          </div>
          <div title={modal.titleRight}>
            {shortPath(modal.titleRight)} <span className="plugin-diff__count">{counts.right} unique</span>
          </div>
        </div>
        <div className="plugin-diff__body">
          {inSync ? (
            <div className="plugin-diff__in-sync">
              {`Files are in sync - ${counts.shared} matching rules.`}
              {counts.shared > 0 && (
                <button type="button" className="plugin-diff__show" onClick={() => setShowShared(true)}>
                  Show them
                </button>
              )}
            </div>
          ) : (
            <>
              <div className="plugin-diff__columns">
                <div className="plugin-diff__column">{column('only-left')}</div>
                <div className="plugin-diff__column">{column('only-right')}</div>
              </div>
              {showShared &&
                modal.rows
                  .filter((row) => row.kind === 'shared')
                  .map((row, i) => (
                    <div key={i} className="plugin-diff__columns plugin-diff__shared">
                      <div className="plugin-diff__line">{row.left ?? ''}</div>
                      <div className="plugin-diff__line">{row.right ?? ''}</div>
                    </div>
                  ))}
            </>
          )}
        </div>
      </div>
    </div>
  );
}
