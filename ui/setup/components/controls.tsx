// Small form controls of the setup screen, all sized for touch.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

export const inputClass =
  'h-11 w-full rounded-md border border-input bg-background px-3 text-base ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring ' +
  'aria-[invalid=true]:border-red-500 aria-[invalid=true]:ring-red-500';

const choiceBase =
  'h-11 rounded-md border px-4 font-medium transition-colors ' +
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring';

export function choiceClass(selected: boolean): string {
  return `${choiceBase} ${selected ? 'border-primary bg-primary text-primary-foreground' : 'border-input bg-background hover:bg-accent'}`;
}

/** A labelled block of the form. */
export function Field({ label, htmlFor, icon, children }: { label: string; htmlFor?: string; icon?: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-2">
      {htmlFor ? (
        <label htmlFor={htmlFor} className="flex items-center gap-2 font-medium">
          {icon}
          {label}
        </label>
      ) : (
        <p className="flex items-center gap-2 font-medium">
          {icon}
          {label}
        </p>
      )}
      {children}
    </div>
  );
}

/** An on/off switch reading "Activé" or "Désactivé"; its accessible name is the setting's label. */
export function OnOffButton({ label, on, onChange }: { label: string; on: boolean; onChange: (on: boolean) => void }) {
  const { t } = useTranslation();
  return (
    <button type="button" aria-label={label} aria-pressed={on} className={`${choiceClass(on)} min-w-32`} onClick={() => onChange(!on)}>
      {/* The state is read from aria-pressed; the words only show it. */}
      <span aria-hidden>{on ? t('setup.enabled') : t('setup.disabled')}</span>
    </button>
  );
}

/** A row of buttons of which one (or, as toggles, any) is filled. */
export function ChoiceButton({ selected, onClick, children }: { selected: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" aria-pressed={selected} className={`${choiceClass(selected)} flex-1`} onClick={onClick}>
      {children}
    </button>
  );
}
