export type ProblemSeverity = 'error' | 'warning' | 'info';

export interface ProblemItem {
  severity: ProblemSeverity;
  message: string;
  lineNumber: number;
  startColumn: number;
}

export const MAX_PROBLEMS = 8;

/** Monaco's marker severities: 8 is an error, 4 a warning, anything else information. */
export function severityLabel(severity: number): ProblemSeverity {
  if (severity === 8) return 'error';
  if (severity === 4) return 'warning';
  return 'info';
}

/** The first markers in Monaco's order, and the count of each severity among them. */
export function problemList(markers: ReadonlyArray<{ severity: number; message: string; startLineNumber: number; startColumn: number }>) {
  const items: ProblemItem[] = markers.slice(0, MAX_PROBLEMS).map((marker) => ({
    severity: severityLabel(marker.severity),
    message: marker.message,
    lineNumber: marker.startLineNumber,
    startColumn: marker.startColumn,
  }));
  const counts: Record<ProblemSeverity, number> = { error: 0, warning: 0, info: 0 };
  for (const item of items) counts[item.severity] += 1;
  return { items, counts };
}
