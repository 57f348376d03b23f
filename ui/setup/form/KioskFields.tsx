// The interface language and kiosk mode. Both take effect when the form is saved; kiosk mode
// switched on or off by its keys while the screen is shown is followed by the field.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useAppStateStore } from '../../core/stores/appStateStore';
import type { Language } from '../../core/stores/settingsStore';
import { ChoiceButton, Field, OnOffButton } from '../components/controls';
import type { SectionProps } from './types';

/** Each language is named in its own words, whatever the language shown. */
const LANGUAGES: [Language, string][] = [
  ['fr', 'setup.languageFr'],
  ['en', 'setup.languageEn'],
];

export function KioskFields({ values, update }: SectionProps) {
  const { t } = useTranslation();
  useKioskModeFollowed(update);
  return (
    <>
      <Field label={t('setup.language')}>
        <div className="flex gap-2">
          {LANGUAGES.map(([language, key]) => (
            <ChoiceButton key={language} selected={values.language === language} onClick={() => update({ language })}>
              <span lang={language}>{t(key)}</span>
            </ChoiceButton>
          ))}
        </div>
      </Field>
      <div className="space-y-1">
        <div className="flex items-center justify-between gap-4">
          <p className="font-medium">{t('setup.kioskMode')}</p>
          <OnOffButton label={t('setup.kioskMode')} on={values.kioskMode} onChange={(kioskMode) => update({ kioskMode })} />
        </div>
        <p className="text-sm text-muted-foreground">{t('setup.kioskModeHelp')}</p>
      </div>
    </>
  );
}

/** A save must not undo what the kiosk-mode keys did while the form was open. */
function useKioskModeFollowed(update: SectionProps['update']) {
  useEffect(
    () =>
      useAppStateStore.subscribe((state, previous) => {
        if (state.isKioskMode !== previous.isKioskMode) update({ kioskMode: state.isKioskMode });
      }),
    [update],
  );
}
