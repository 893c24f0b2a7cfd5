import type { FileDiffPreview } from '../../../types/aiConversation';
import { fileDiffTitle, previewFileDiffBlocks } from '../fileDiff';

const DIFF_LINES = 6;
const BADGE: Record<FileDiffPreview['mode'], string> = { created: 'new', updated: 'edited', deleted: 'deleted', unchanged: 'edited' };
const SIGN = { add: '+', remove: '-', context: ' ' } as const;

export function DiffPreview({ diff, onOpen }: { diff: FileDiffPreview; onOpen?: () => void }) {
  const { blocks, hiddenLines } = previewFileDiffBlocks(diff.blocks, DIFF_LINES);
  return (
    <div className="ai-diff">
      <button type="button" className="ai-diff__head" onClick={onOpen} disabled={!onOpen} title={diff.path}>
        <span className="ai-diff__name">{fileDiffTitle(diff.path)}</span>
        <span className={`ai-diff__badge ai-diff__badge--${diff.mode}`}>{BADGE[diff.mode]}</span>
        <span className="ai-diff__adds">+{diff.additions}</span>
        <span className="ai-diff__dels">-{diff.deletions}</span>
      </button>
      <div className={`ai-diff__body${onOpen ? ' is-openable' : ''}`} onClick={onOpen}>
        {blocks.map((block, index) =>
          block.type === 'skip' ? (
            <div key={index} className="ai-diff__skip">
              {block.count} unchanged lines
            </div>
          ) : (
            block.lines.map((line, row) => (
              <div key={`${index}-${row}`} className={`ai-diff__line ai-diff__line--${line.kind}`}>
                <span className="ai-diff__num">{line.oldNumber ?? ''}</span>
                <span className="ai-diff__num">{line.newNumber ?? ''}</span>
                <span className="ai-diff__sign">{SIGN[line.kind]}</span>
                <span className="ai-diff__text">{line.text}</span>
              </div>
            ))
          ),
        )}
        {hiddenLines > 0 && <div className="ai-diff__more">+ {hiddenLines} more lines</div>}
      </div>
    </div>
  );
}
