export interface FakeRequest {
  method: string;
  path: string;
  headers: Record<string, string | string[] | undefined>;
  rawBody: string;
  body: any;
  receivedAt: number;
  writes: Array<{ at: number; bytes: number }>;
  endedAt: number | null;
  clientClosed: boolean;
  error?: string;
}

export interface FakeReply {
  status?: number;
  headers?: Record<string, string>;
  body?: unknown;
  events?: Array<string | Record<string, unknown>>;
  done?: boolean;
  delayMs?: number;
  headDelayMs?: number;
  cutAfter?: number;
  stallAfter?: number;
}

export interface FakeProvider {
  port: number;
  origin: string;
  baseUrl: string;
  requests: FakeRequest[];
  script(...replies: Array<FakeReply | ((request: FakeRequest) => FakeReply | Promise<FakeReply>)>): void;
  readonly pending: number;
  waitForRequests(count: number, timeoutMs?: number): Promise<void>;
  waitForClientClose(index: number, timeoutMs?: number): Promise<void>;
  close(): Promise<void>;
}

export function startFakeProvider(options?: { basePath?: string }): Promise<FakeProvider>;
export function textEvents(
  texts: string[],
  options?: { finishReason?: string | null; usage?: { prompt_tokens: number; completion_tokens: number }; model?: string },
): Array<Record<string, unknown>>;
export function toolCallEvents(
  fragments: Array<{ index?: number; id?: string; name?: string; arguments?: string }>,
  options?: { finishReason?: string | null; model?: string },
): Array<Record<string, unknown>>;
export function completionBody(content: string, options?: { model?: string; finishReason?: string }): Record<string, unknown>;
