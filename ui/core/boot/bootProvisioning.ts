// Boot-time provisioning: on an unconfigured kiosk inside the shell, a provisioning file dropped
// by an administrator is applied, consumed, and the kiosk forwarded to "/". The boot sequence
// calls this after the start-up credential step; it does nothing until provisioning is built.

export interface BootProvisioningContext {
  /** Navigates inside the UI (the router exists by the time this runs). */
  navigate: (path: string) => void;
}

export async function runBootProvisioning(_context: BootProvisioningContext): Promise<void> {}
