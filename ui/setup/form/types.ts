import type { SetupFormValues } from './setupForm';

/** What every section of the form gets: the working copy and a way to change part of it. */
export interface SectionProps {
  values: SetupFormValues;
  update: (patch: Partial<SetupFormValues>) => void;
}
