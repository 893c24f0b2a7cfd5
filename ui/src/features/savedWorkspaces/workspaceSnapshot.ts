import { z } from 'zod';
import { randomId } from '../../lib/randomId';
import { MAX_WORKSPACE_PANES, type PaneRuntime } from '../../model/paneRecords';
import { type PaneKind } from '../../types/records';
import { leafOrder, type WorkspaceSplitLayout } from '../../model/splitLayout';

export const SNAPSHOT_VERSION = 1;
export const MAX_SNAPSHOT_SLOTS = 10;

export type SerializedLayout =
  | { type: 'leaf'; slot: number }
  | { type: 'horizontal'; left: SerializedLayout; right: SerializedLayout }
  | { type: 'vertical'; top: SerializedLayout; bottom: SerializedLayout };

const layoutSchema: z.ZodType<SerializedLayout> = z.lazy(() =>
  z.union([
    z.object({ type: z.literal('leaf'), slot: z.number().int().min(0) }),
    z.object({ type: z.literal('horizontal'), left: layoutSchema, right: layoutSchema }),
    z.object({ type: z.literal('vertical'), top: layoutSchema, bottom: layoutSchema }),
  ]),
);

const SAVED_KINDS = ['terminal', 'sftp', 'settings', 'browser', 'editor'] as const;

function slotSchema<K extends readonly [PaneKind, ...PaneKind[]]>(kinds: K) {
  return z.object({
    hostId: z.string().nullable(),
    kind: z.enum(kinds),
    browserUrl: z.string().nullish(),
    workspacePath: z.string().nullish(),
    editorPath: z.string().nullish(),
    editorTabs: z.array(z.string()).nullish(),
    editorSecondaryPath: z.string().nullish(),
    editorSplitDirection: z.enum(['horizontal', 'vertical']).nullish(),
    sessionTitle: z.string().nullish(),
  });
}

/** A snapshot as it may be stored: version 1, 1 to 10 slots of the kinds a saved layout holds. */
export const storedSnapshotSchema = z.object({
  version: z.literal(SNAPSHOT_VERSION),
  tabPanes: z.array(slotSchema(SAVED_KINDS)).min(1).max(MAX_SNAPSHOT_SLOTS),
  workspaceLayout: layoutSchema,
});

// Older snapshots may still hold the Home pane; loading drops it.
const loadableSnapshotSchema = z.object({
  version: z.number(),
  tabPanes: z.array(slotSchema([...SAVED_KINDS, 'home'])).min(1).max(MAX_SNAPSHOT_SLOTS),
  workspaceLayout: layoutSchema,
});

export type WorkspaceSnapshot = z.infer<typeof storedSnapshotSchema>;
export type SerializedPaneSlot = WorkspaceSnapshot['tabPanes'][number];

const SLOT_FIELDS = [
  'browserUrl',
  'workspacePath',
  'editorPath',
  'editorTabs',
  'editorSecondaryPath',
  'editorSplitDirection',
  'sessionTitle',
] as const;

export const NOT_IN_TAB_ORDER_MESSAGE = 'Workspace layout references a pane not in tab order';

/** The layout of the given panes as a snapshot; the Home pane is never part of it. */
export function captureWorkspaceSnapshot(
  panes: Readonly<Record<string, PaneRuntime>>,
  order: readonly string[],
  tree: WorkspaceSplitLayout,
): WorkspaceSnapshot {
  const ids = order.filter((id) => panes[id]?.kind !== 'home');
  const tabPanes = ids.map((id): SerializedPaneSlot => {
    const pane = panes[id];
    if (!pane) return { hostId: null, kind: 'terminal', sessionTitle: null };
    const slot: SerializedPaneSlot = { hostId: pane.hostId ?? null, kind: pane.kind as SerializedPaneSlot['kind'] };
    for (const field of SLOT_FIELDS) Object.assign(slot, { [field]: pane[field] ?? null });
    return slot;
  });
  const toSlots = (node: WorkspaceSplitLayout): SerializedLayout => {
    switch (node.type) {
      case 'leaf': {
        const slot = ids.indexOf(node.paneId);
        if (slot < 0) throw new Error(NOT_IN_TAB_ORDER_MESSAGE);
        return { type: 'leaf', slot };
      }
      case 'horizontal':
        return { type: 'horizontal', left: toSlots(node.left), right: toSlots(node.right) };
      case 'vertical':
        return { type: 'vertical', top: toSlots(node.top), bottom: toSlots(node.bottom) };
    }
  };
  return { version: SNAPSHOT_VERSION, tabPanes, workspaceLayout: toSlots(tree) };
}

export interface DeserializedWorkspace {
  tabOrder: string[];
  panes: Record<string, PaneRuntime>;
  workspaceLayout: WorkspaceSplitLayout;
  focusedPaneId: string;
}

function validationMessage(error: z.ZodError): string {
  return error.issues[0]?.message || 'validation failed';
}

/**
 * Rebuilds a tree over slots; `idOf` gives a slot's pane id, null for a slot that was dropped
 * (its leaf goes, and a split left with one side becomes that side), undefined for none at all.
 */
function treeFromSlots(node: SerializedLayout, idOf: (slot: number) => string | null | undefined): WorkspaceSplitLayout | null {
  if (node.type === 'leaf') {
    const id = idOf(node.slot);
    if (id === undefined) throw new Error(`Invalid workspace snapshot: missing pane for slot ${node.slot}`);
    return id === null ? null : { type: 'leaf', paneId: id };
  }
  const [a, b] = node.type === 'horizontal' ? [node.left, node.right] : [node.top, node.bottom];
  const first = treeFromSlots(a, idOf);
  const second = treeFromSlots(b, idOf);
  if (!first || !second) return first ?? second;
  return node.type === 'horizontal' ? { type: 'horizontal', left: first, right: second } : { type: 'vertical', top: first, bottom: second };
}

/** Panes and a tree with fresh ids from a snapshot; throws with the reason it cannot be loaded. */
export function deserializeWorkspaceSnapshot(snapshot: unknown): DeserializedWorkspace {
  const parsed = loadableSnapshotSchema.safeParse(snapshot);
  if (!parsed.success) throw new Error(`Invalid workspace snapshot: ${validationMessage(parsed.error)}`);
  const { version, tabPanes, workspaceLayout } = parsed.data;
  if (version !== SNAPSHOT_VERSION) throw new Error(`Unsupported workspace snapshot version: ${version}`);
  const kept = tabPanes.filter((slot) => slot.kind !== 'home').length;
  if (kept === 0) throw new Error('Workspace snapshot has no panes');
  if (kept > MAX_WORKSPACE_PANES) throw new Error('Workspace snapshot has too many panes');

  const ids: (string | null)[] = [];
  const panes: Record<string, PaneRuntime> = {};
  for (const slot of tabPanes) {
    if (slot.kind === 'home') {
      ids.push(null);
      continue;
    }
    const id = randomId();
    ids.push(id);
    const pane: PaneRuntime = { hostId: slot.hostId, kind: slot.kind, sessionId: null, status: 'idle' };
    for (const field of SLOT_FIELDS) Object.assign(pane, { [field]: slot[field] ?? null });
    panes[id] = pane;
  }
  const tree = treeFromSlots(workspaceLayout, (slot) => (slot < ids.length ? ids[slot] : undefined));
  if (!tree) throw new Error('Workspace snapshot has no panes');
  return { tabOrder: ids.filter((id): id is string => id !== null), panes, workspaceLayout: tree, focusedPaneId: leafOrder(tree)[0] };
}

function withoutSlot(node: SerializedLayout, index: number): SerializedLayout | null {
  if (node.type === 'leaf') {
    if (node.slot === index) return null;
    return node.slot > index ? { type: 'leaf', slot: node.slot - 1 } : node;
  }
  const [a, b] = node.type === 'horizontal' ? [node.left, node.right] : [node.top, node.bottom];
  const first = withoutSlot(a, index);
  const second = withoutSlot(b, index);
  if (!first || !second) return first ?? second;
  return node.type === 'horizontal' ? { type: 'horizontal', left: first, right: second } : { type: 'vertical', top: first, bottom: second };
}

/** The snapshot without slot `index`: its leaf goes and the slot numbers above it move down. */
export function removePaneFromWorkspaceSnapshot(snapshot: WorkspaceSnapshot, index: number): WorkspaceSnapshot {
  if (!Number.isInteger(index) || index < 0 || index >= snapshot.tabPanes.length) throw new Error(`Invalid pane index: ${index}`);
  if (snapshot.tabPanes.length === 1) throw new Error('Workspace must keep at least one pane');
  const workspaceLayout = withoutSlot(snapshot.workspaceLayout, index);
  if (!workspaceLayout) throw new Error('Workspace layout became empty');
  return { ...snapshot, tabPanes: snapshot.tabPanes.filter((_, i) => i !== index), workspaceLayout };
}

/** Number of panes a snapshot holds, as the cards say it. */
export function paneCountLabel(snapshot: WorkspaceSnapshot): string {
  const n = snapshot.tabPanes.length;
  return `${n} ${n === 1 ? 'pane' : 'panes'}`;
}
