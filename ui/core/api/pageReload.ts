// Full page loads, kept behind one object so tests can watch them instead of navigating.
export const pageReload = {
  /** Loads the page afresh at `path`; the whole boot sequence runs again. */
  at(path: string): void {
    window.location.assign(path);
  },
};
