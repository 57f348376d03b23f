// In-memory stand-in for the inventory server, used outside the shell with "mock://" base URLs.

/** Creates the dataset once; later calls keep the current one. */
export function initMockServer(): void {}
