// Shared restore rule of the persisted stores: stored members are laid over the defaults, but only
// for the fields the store actually persists. Anything else in a stored record (members of an
// older layout, a corrupted entry holding function names) is left out so it cannot replace an
// operation or an in-memory flag.

export function mergePersistedFields<S extends object>(fields: readonly (keyof S)[]) {
  return (persisted: unknown, current: S): S => {
    if (persisted === null || typeof persisted !== 'object') return current;
    const stored = persisted as Record<string, unknown>;
    const next = { ...current };
    for (const field of fields) {
      if (!Object.prototype.hasOwnProperty.call(stored, field)) continue;
      const value = stored[field as string];
      // A member of the wrong type (null for a text, a text for a flag) keeps its default: one
      // damaged field must not break every start of the kiosk.
      if (sameKind(value, current[field])) (next as Record<string, unknown>)[field as string] = value;
    }
    return next;
  };
}

function sameKind(value: unknown, fallback: unknown): boolean {
  if (value === undefined || value === null) return false;
  if (Array.isArray(fallback)) return Array.isArray(value);
  if (typeof value === 'number') return typeof fallback === 'number' && Number.isFinite(value);
  return typeof value === typeof fallback && !Array.isArray(value);
}

export function pickFields<S extends object, K extends keyof S>(state: S, fields: readonly K[]): Pick<S, K> {
  const picked = {} as Pick<S, K>;
  for (const field of fields) picked[field] = state[field];
  return picked;
}
