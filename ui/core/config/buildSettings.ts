// Settings fixed when the UI is built. Changing one of them means a new build of the kiosk.

/** Host name of the inventory server that new kiosks talk to by default. */
export const CURRENT_DEFAULT_API_HOST = 'inventory.kelvora.app';

/**
 * Host name that older builds used as their default. Configurations stored by those builds are
 * moved to the current host when they are restored.
 */
export const FORMER_DEFAULT_API_HOST = 'stock.kelvora.eu';

/** Base URL of the inventory server API on a freshly installed kiosk. */
export const DEFAULT_API_BASE_URL = `https://${CURRENT_DEFAULT_API_HOST}/api/v1`;

/** Credential-vault key of the API token. */
export const API_TOKEN_VAULT_KEY = 'api_token';

/** Credential-vault key of the kiosk PIN. */
export const PIN_VAULT_KEY = 'kiosk_pin';
