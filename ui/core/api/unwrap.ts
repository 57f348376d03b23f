// The server may answer some kiosk requests bare or inside a `data` member.

function holds(value: unknown, member: string): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && member in value;
}

/** The answer itself when it holds `member`, else its `data` when that holds it, else the answer unchanged. */
export function unwrap<T = unknown>(answer: unknown, member: string): T {
  if (holds(answer, member)) return answer as T;
  if (holds(answer, 'data') && holds(answer.data, member)) return answer.data as T;
  return answer as T;
}
