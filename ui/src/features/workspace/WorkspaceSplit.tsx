import { Group, Panel, Separator } from 'react-resizable-panels';
import { PaneSlot } from './PaneSlot';
import type { WorkspaceSplitLayout } from '../../model/splitLayout';
import { SplitDividerDrop } from './SplitDividerDrop';

/** A split tree as resizable panels; each leaf is the slot of its pane. */
export function WorkspaceSplit({ tree }: { tree: WorkspaceSplitLayout }) {
  if (tree.type === 'leaf') return <PaneSlot paneId={tree.paneId} />;
  const row = tree.type === 'horizontal';
  const [first, second] = row ? [tree.left, tree.right] : [tree.top, tree.bottom];
  return (
    <Group
      orientation={row ? 'horizontal' : 'vertical'}
      className={`workspace-split ${row ? 'workspace-split--row' : 'workspace-split--col'}`}
    >
      <Panel className="workspace-split__pane" minSize={20}>
        <WorkspaceSplit tree={first} />
      </Panel>
      <Separator
        className={`workspace-split__resize-handle ${row ? 'workspace-split__resize-handle--v' : 'workspace-split__resize-handle--h'}`}
        aria-label={row ? 'Resize panes horizontally' : 'Resize panes vertically'}
      >
        <SplitDividerDrop axis={row ? 'vertical' : 'horizontal'} />
      </Separator>
      <Panel className="workspace-split__pane" minSize={20}>
        <WorkspaceSplit tree={second} />
      </Panel>
    </Group>
  );
}
