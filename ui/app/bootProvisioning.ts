// Boot-time provisioning: on an unconfigured kiosk inside the shell, a provisioning file dropped
// by an administrator is applied, consumed, and the kiosk forwarded to "/" (which leads to the
// cockpit now that it is configured). The boot sequence calls this after the start-up credential
// step and logs any failure; a file that failed stays in place for the next start.
import { applyProvisioningPayload } from '../setup/provisioning/apply';
import { consumeProvisioningFile, readProvisioningFile } from '../setup/provisioning/provisioningFile';

export interface BootProvisioningContext {
  /** Navigates inside the UI (the router exists by the time this runs). */
  navigate: (path: string) => void;
}

export async function runBootProvisioning({ navigate }: BootProvisioningContext): Promise<void> {
  const payload = await readProvisioningFile();
  if (!payload) return;
  await applyProvisioningPayload(payload, 'file');
  await consumeProvisioningFile();
  console.info('[provisioning] applied provisioning.json on boot');
  navigate('/');
}
