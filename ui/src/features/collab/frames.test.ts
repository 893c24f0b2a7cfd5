import { describe, expect, it } from 'vitest';
import fixtureText from '../../../../tests/contract/collab_frames.json?raw';
import { CollabClientMessageSchema, CollabServerMessageSchema, encodeClientFrame, parseServerFrame } from './frames';

// The frames the service's contract test sends and receives too.
const fixture = JSON.parse(fixtureText) as { client: Array<Record<string, unknown>>; server: Array<Record<string, unknown>> };

const typesOf = (schema: { options: ReadonlyArray<{ shape: { type: { value: string } } }> }) => schema.options.map((o) => o.shape.type.value).sort();
const fixtureTypes = (frames: Array<Record<string, unknown>>) => [...new Set(frames.map((f) => f.type as string))].sort();

// Frames the service passes on within the room as they were sent, stamped with the sender's connId.
const RELAYED = ['layout', 'data', 'snapshot', 'sftp', 'browser-url', 'input', 'switch-kind', 'sftp-rpc', 'sftp-rpc-result'];

describe('collaboration frames', () => {
  it('the fixture holds every frame type either side speaks', () => {
    expect(fixtureTypes(fixture.client)).toEqual(typesOf(CollabClientMessageSchema));
    expect(fixtureTypes(fixture.server)).toEqual(typesOf(CollabServerMessageSchema));
  });

  it.each(fixture.client.map((frame) => [frame.type, frame]))('the client frame %s is well formed and travels unchanged', (_type, frame) => {
    const parsed = CollabClientMessageSchema.parse(frame);
    expect(JSON.parse(encodeClientFrame(parsed))).toEqual(frame);
  });

  it.each(fixture.server.map((frame) => [frame.type, frame]))('the received frame %s is read', (_type, frame) => {
    expect(parseServerFrame(JSON.stringify(frame))).toMatchObject({ type: frame.type });
  });

  it.each(fixture.client.filter((frame) => RELAYED.includes(frame.type as string)).map((frame) => [frame.type, frame]))(
    'a relayed %s frame is read by the side it reaches',
    (_type, frame) => {
      expect(parseServerFrame(JSON.stringify({ ...frame, from: 'c-sender' }))).not.toBeNull();
    },
  );

  it.each([
    ['text that is not JSON', '{"type": "chat"'],
    ['a type the client does not handle', '{"type":"welcome"}'],
    ['a frame without a type', '{"text":"hi"}'],
    ['a member without its write flag', '{"type":"presence","members":[{"connId":"c","username":"u","role":"guest"}]}'],
    ['a member of an unknown role', '{"type":"presence","members":[{"connId":"c","username":"u","role":"owner","canWrite":true}]}'],
    ['a split tree with an unknown node', '{"type":"layout","payload":{"tree":{"type":"diagonal"},"panes":{}}}'],
    ['a shared pane of a kind that is never shared', '{"type":"layout","payload":{"tree":{"type":"leaf","paneId":"p"},"panes":{"p":{"kind":"editor","title":"x"}}}}'],
    ['keystrokes without their sender', '{"type":"input","stream":"p1","payload":"ls\\r"}'],
    ['a listing whose sizes are texts', '{"type":"sftp","stream":"p","payload":{"path":"/","files":[{"name":"a","type":"-","size":"1"}]}}'],
  ])('ignores %s', (_name, text) => {
    expect(parseServerFrame(text)).toBeNull();
  });
});
