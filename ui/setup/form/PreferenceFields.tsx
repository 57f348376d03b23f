// Theme, scan sound, initial rental status, automatic split and search synonyms.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore, type InitialRentalStatus, type Theme } from '../../core/stores/settingsStore';
import { ChoiceButton, Field, OnOffButton } from '../components/controls';
import type { SectionProps } from './types';

const THEMES: [Theme, string][] = [
  ['light', 'setup.themeLight'],
  ['dark', 'setup.themeDark'],
  ['system', 'setup.themeSystem'],
];

const RENTAL_STATUSES: [InitialRentalStatus, string][] = [
  ['in_treatment', 'setup.initialRentalStatusInTreatment'],
  ['ongoing', 'setup.initialRentalStatusOngoing'],
];

export function PreferenceFields({ values, update }: SectionProps) {
  const { t } = useTranslation();
  const id = useId();
  return (
    <>
      <Field label={t('setup.theme')}>
        <div className="flex gap-2">
          {THEMES.map(([theme, key]) => (
            <ChoiceButton key={theme} selected={values.theme === theme} onClick={() => update({ theme })}>
              {t(key)}
            </ChoiceButton>
          ))}
        </div>
      </Field>
      <ScanSoundToggle />
      <Field label={t('setup.initialRentalStatus')}>
        <div className="flex gap-2">
          {RENTAL_STATUSES.map(([status, key]) => (
            <ChoiceButton
              key={status}
              selected={values.initialRentalStatus === status}
              onClick={() => update({ initialRentalStatus: status })}
            >
              {t(key)}
            </ChoiceButton>
          ))}
        </div>
      </Field>
      <div className="flex items-center justify-between gap-4">
        <p className="font-medium">{t('setup.autoSplitConsumption')}</p>
        <OnOffButton
          label={t('setup.autoSplitConsumption')}
          on={values.autoSplitConsumptionFromRental}
          onChange={(autoSplitConsumptionFromRental) => update({ autoSplitConsumptionFromRental })}
        />
      </div>
      <Field label={t('setup.searchSynonyms')} htmlFor={`${id}-synonyms`}>
        <textarea
          id={`${id}-synonyms`}
          rows={5}
          spellCheck={false}
          placeholder={t('setup.searchSynonymsPlaceholder')}
          value={values.searchSynonyms}
          onChange={(event) => update({ searchSynonyms: event.target.value })}
          className="w-full rounded-md border border-input bg-background px-3 py-2 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        />
        <p className="text-sm text-muted-foreground">{t('setup.searchSynonymsHelp')}</p>
      </Field>
    </>
  );
}

/** The scan sound is not part of the working copy: each toggle is stored at once. */
function ScanSoundToggle() {
  const { t } = useTranslation();
  const soundEnabled = useSettingsStore((s) => s.soundEnabled);
  const setSoundEnabled = useSettingsStore((s) => s.setSoundEnabled);
  return (
    <div className="flex items-center justify-between gap-4">
      <p className="font-medium">{t('setup.scanSound')}</p>
      <OnOffButton label={t('setup.scanSound')} on={soundEnabled} onChange={setSoundEnabled} />
    </div>
  );
}
