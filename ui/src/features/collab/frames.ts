// The frames a collaboration client and the service exchange over the room socket, each one
// JSON text message with a `type`. Frames the client sends are built from these types; frames
// it receives are checked here before anything acts on them.
import { z } from 'zod';

export const CollabKindSchema = z.enum(['terminal', 'sftp', 'workspace']);
export const CollabPaneKindSchema = z.enum(['terminal', 'sftp', 'browser']);
export const CollabRoleSchema = z.enum(['host', 'guest']);

export const CollabMemberSchema = z.object({
  connId: z.string(),
  username: z.string(),
  role: CollabRoleSchema,
  canWrite: z.boolean(),
});

const QuoteSchema = z.object({ from: z.string(), text: z.string() });

export const CollabChatMessageSchema = z.object({
  from: z.string(),
  text: z.string(),
  ts: z.number(),
  replyTo: QuoteSchema.optional(),
});

export type CollabTree =
  | { type: 'leaf'; paneId: string }
  | { type: 'horizontal'; left: CollabTree; right: CollabTree }
  | { type: 'vertical'; top: CollabTree; bottom: CollabTree };

export const CollabTreeSchema: z.ZodType<CollabTree> = z.lazy(() =>
  z.discriminatedUnion('type', [
    z.object({ type: z.literal('leaf'), paneId: z.string() }),
    z.object({ type: z.literal('horizontal'), left: CollabTreeSchema, right: CollabTreeSchema }),
    z.object({ type: z.literal('vertical'), top: CollabTreeSchema, bottom: CollabTreeSchema }),
  ]),
);

export const CollabLayoutSchema = z.object({
  tree: CollabTreeSchema,
  panes: z.record(z.string(), z.object({ kind: CollabPaneKindSchema, title: z.string(), meta: z.string().optional() })),
});

export const SftpListingSchema = z.object({
  path: z.string(),
  files: z.array(z.object({ name: z.string(), type: z.string(), size: z.number() })),
  // Set when the host cut a listing too large for one frame.
  truncated: z.boolean().optional(),
});

// What a relayed SFTP request answers: a result, an error, a piece of a download, or its end.
const SftpRpcOutcome = {
  reqId: z.string(),
  result: z.unknown().optional(),
  error: z.string().optional(),
  chunk: z.string().optional(),
  seq: z.number().optional(),
  total: z.number().optional(),
  done: z.boolean().optional(),
};

const SftpRpcRequest = { op: z.string(), args: z.record(z.string(), z.unknown()), reqId: z.string(), stream: z.string() };

export const CollabClientMessageSchema = z.discriminatedUnion('type', [
  z.object({ type: z.literal('auth'), token: z.string() }),
  z.object({ type: z.literal('create'), kind: CollabKindSchema, title: z.string() }),
  z.object({ type: z.literal('layout'), payload: CollabLayoutSchema }),
  z.object({ type: z.literal('join'), code: z.string() }),
  z.object({ type: z.literal('leave') }),
  z.object({ type: z.literal('chat'), text: z.string(), replyTo: QuoteSchema.optional() }),
  z.object({ type: z.literal('invite'), username: z.string() }),
  z.object({ type: z.literal('grant'), connId: z.string(), canWrite: z.boolean() }),
  z.object({ type: z.literal('input'), stream: z.string(), payload: z.string() }),
  z.object({ type: z.literal('data'), stream: z.string(), payload: z.string() }),
  z.object({
    type: z.literal('snapshot'),
    forConnId: z.string(),
    stream: z.string(),
    payload: z.string(),
    cols: z.number().optional(),
    rows: z.number().optional(),
  }),
  z.object({ type: z.literal('sftp'), stream: z.string(), payload: SftpListingSchema }),
  z.object({ type: z.literal('browser-url'), stream: z.string(), url: z.string() }),
  z.object({ type: z.literal('switch-kind'), kind: z.enum(['terminal', 'sftp']) }),
  z.object({ type: z.literal('sftp-rpc'), ...SftpRpcRequest }),
  z.object({ type: z.literal('sftp-rpc-result'), forConnId: z.string(), ...SftpRpcOutcome }),
]);

export const CollabServerMessageSchema = z.discriminatedUnion('type', [
  z.object({ type: z.literal('ready'), username: z.string().optional(), connId: z.string().optional() }),
  z.object({ type: z.literal('created'), code: z.string(), kind: CollabKindSchema, title: z.string() }),
  z.object({
    type: z.literal('joined'),
    code: z.string(),
    kind: CollabKindSchema,
    title: z.string(),
    host: z.string(),
    members: z.array(CollabMemberSchema),
    chat: z.array(CollabChatMessageSchema),
    layout: CollabLayoutSchema.nullish(),
  }),
  z.object({ type: z.literal('layout'), payload: CollabLayoutSchema.nullable() }),
  z.object({ type: z.literal('presence'), members: z.array(CollabMemberSchema) }),
  z.object({ type: z.literal('data'), stream: z.string(), payload: z.string() }),
  z.object({ type: z.literal('snapshot'), stream: z.string(), payload: z.string(), cols: z.number().optional(), rows: z.number().optional() }),
  z.object({ type: z.literal('sftp'), stream: z.string(), payload: SftpListingSchema }),
  z.object({ type: z.literal('browser-url'), stream: z.string(), url: z.string(), from: z.string().optional() }),
  z.object({ type: z.literal('request-snapshot'), forConnId: z.string() }),
  z.object({ type: z.literal('input'), stream: z.string(), payload: z.unknown(), from: z.string() }),
  z.object({ type: z.literal('switch-kind'), kind: z.string(), from: z.string() }),
  z.object({ type: z.literal('sftp-rpc'), ...SftpRpcRequest, from: z.string() }),
  z.object({ type: z.literal('sftp-rpc-result'), ...SftpRpcOutcome }),
  z.object({ type: z.literal('write-changed'), canWrite: z.boolean() }),
  z.object({ type: z.literal('chat'), ...CollabChatMessageSchema.shape }),
  z.object({ type: z.literal('invite'), code: z.string(), kind: CollabKindSchema, title: z.string(), from: z.string() }),
  z.object({ type: z.literal('error'), context: z.string().optional(), message: z.string().optional() }),
  z.object({ type: z.literal('room-closed'), reason: z.string().optional() }),
]);

export type CollabKind = z.infer<typeof CollabKindSchema>;
export type CollabPaneKind = z.infer<typeof CollabPaneKindSchema>;
export type CollabRole = z.infer<typeof CollabRoleSchema>;
export type CollabMember = z.infer<typeof CollabMemberSchema>;
export type CollabLayout = z.infer<typeof CollabLayoutSchema>;
export type SftpListing = z.infer<typeof SftpListingSchema>;
export type CollabClientMessage = z.infer<typeof CollabClientMessageSchema>;
export type CollabServerMessage = z.infer<typeof CollabServerMessageSchema>;

/**
 * A received text frame as the client acts on it; null for text that is not JSON, a type the
 * client does not handle, or fields of the wrong shape.
 */
export function parseServerFrame(text: string): CollabServerMessage | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const parsed = CollabServerMessageSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}

/** The text of a frame to send. */
export function encodeClientFrame(frame: CollabClientMessage): string {
  return JSON.stringify(frame);
}
