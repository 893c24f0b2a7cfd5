// An MCP server on 127.0.0.1 speaking JSON-RPC 2.0 over HTTP POST, for Vitest and the e2e suite.
//
//   import { startFakeMcp } from '<root>/tests/fakes/fake_mcp.mjs';
//   const mcp = await startFakeMcp({ tools: [{ name: 'echo', inputSchema: {...}, call: (args) => ({ content: [...] }) }] });
//   mcp.url                     "http://127.0.0.1:<port>/mcp"
//   mcp.requests                [{ headers, body }] as received
//   await mcp.close();
//
// Options: `tools` (each { name, description?, inputSchema?, call?(args) → result }), `resources`
// ([{ uri, name?, mimeType?, text }]), `answer` ("json" or "event-stream": how replies are sent;
// an event stream sends a progress notification before the reply), `sessions` (true: initialize
// answers an Mcp-Session-Id header and every later request without it gets 400).

import http from 'node:http';

export async function startFakeMcp({ tools = [], resources = [], answer = 'json', sessions = false } = {}) {
  const requests = [];
  const sessionId = `session-${Math.random().toString(36).slice(2)}`;
  const sockets = new Set();

  function handle(message) {
    const { method, params = {} } = message;
    switch (method) {
      case 'initialize':
        return { protocolVersion: '2024-11-05', capabilities: { tools: {}, resources: {} }, serverInfo: { name: 'fake-mcp', version: '1' } };
      case 'tools/list':
        return { tools: tools.map(({ name, description, inputSchema }) => ({ name, ...(description ? { description } : {}), inputSchema: inputSchema ?? { type: 'object' } })) };
      case 'tools/call': {
        const tool = tools.find((one) => one.name === params.name);
        if (!tool) throw Object.assign(new Error(`Unknown tool: ${params.name}`), { code: -32602 });
        return tool.call ? tool.call(params.arguments ?? {}) : { content: [{ type: 'text', text: `${tool.name} ran` }] };
      }
      case 'resources/list':
        return { resources: resources.map(({ text: _text, ...entry }) => entry) };
      case 'resources/read': {
        const resource = resources.find((one) => one.uri === params.uri);
        if (!resource) throw Object.assign(new Error(`Unknown resource: ${params.uri}`), { code: -32002 });
        return { contents: [{ uri: resource.uri, text: resource.text }] };
      }
      default:
        throw Object.assign(new Error(`Method not found: ${method}`), { code: -32601 });
    }
  }

  const server = http.createServer((req, res) => {
    const parts = [];
    req.on('data', (part) => parts.push(part));
    req.on('end', () => {
      let body = null;
      try {
        body = JSON.parse(Buffer.concat(parts).toString('utf8'));
      } catch {
        res.writeHead(400).end('not JSON');
        return;
      }
      requests.push({ headers: { ...req.headers }, body });
      const headers = {};
      if (sessions) {
        if (body.method === 'initialize') headers['mcp-session-id'] = sessionId;
        else if (req.headers['mcp-session-id'] !== sessionId) {
          res.writeHead(400, { 'content-type': 'text/plain' }).end('missing or unknown Mcp-Session-Id');
          return;
        }
      }
      if (body.id === undefined) {
        res.writeHead(202, headers).end();
        return;
      }
      let reply;
      try {
        reply = { jsonrpc: '2.0', id: body.id, result: handle(body) };
      } catch (error) {
        reply = { jsonrpc: '2.0', id: body.id, error: { code: error.code ?? -32603, message: error.message } };
      }
      if (answer === 'event-stream') {
        res.writeHead(200, { ...headers, 'content-type': 'text/event-stream' });
        res.write(`event: message\ndata: ${JSON.stringify({ jsonrpc: '2.0', method: 'notifications/progress', params: { progress: 1 } })}\n\n`);
        res.end(`event: message\ndata: ${JSON.stringify(reply)}\n\n`);
      } else {
        res.writeHead(200, { ...headers, 'content-type': 'application/json' }).end(JSON.stringify(reply));
      }
    });
  });
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/mcp`,
    requests,
    sessionId,
    async close() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
