// Tests of the assistant that run the provider client against the fakes on loopback: the
// transport over Node's http client, shared with the end-to-end suite and the benchmarks.
export { nodeTransport } from '../../../tests/fakes/node_transport.mjs';
