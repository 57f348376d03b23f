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
      if (Object.prototype.hasOwnProperty.call(stored, field) && stored[field as string] !== undefined) {
        (next as Record<string, unknown>)[field as string] = stored[field as string];
      }
    }
    return next;
  };
}

export function pickFields<S extends object, K extends keyof S>(state: S, fields: readonly K[]): Pick<S, K> {
  const picked = {} as Pick<S, K>;
  for (const field of fields) picked[field] = state[field];
  return picked;
}
