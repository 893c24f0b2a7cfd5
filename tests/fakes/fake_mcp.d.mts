export interface FakeMcpTool {
  name: string;
  description?: string;
  inputSchema?: Record<string, unknown>;
  call?(args: Record<string, unknown>): unknown;
}

export interface FakeMcp {
  url: string;
  requests: Array<{ headers: Record<string, string | string[] | undefined>; body: any }>;
  sessionId: string;
  close(): Promise<void>;
}

export function startFakeMcp(options?: {
  tools?: FakeMcpTool[];
  resources?: Array<{ uri: string; name?: string; description?: string; mimeType?: string; text: string }>;
  answer?: 'json' | 'event-stream';
  sessions?: boolean;
}): Promise<FakeMcp>;
