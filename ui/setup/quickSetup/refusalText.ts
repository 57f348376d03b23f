// The reason a payload was refused, in the language shown. A payload's own faults come from the
// translation tables; anything else (the credential vault, the shell) keeps its own text.
import type { TFunction } from 'i18next';
import { failureText } from '../../core/bridge/commands';
import { ProvisioningError } from '../provisioning/payload';

export function refusalText(error: unknown, t: TFunction, language: string): string {
  if (!(error instanceof ProvisioningError) || !error.text) return failureText(error);
  const values: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(error.text.values ?? {})) {
    values[name] = typeof value === 'object' ? new Intl.ListFormat(language, { type: 'disjunction' }).format(value) : value;
  }
  return t(error.text.key, values);
}
