// Server URL, API token and the optional PIN. The token field only ever holds a token typed here:
// a stored token is shown by the field's placeholder, never by its value.
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { Field, inputClass } from '../components/controls';
import { pinFromInput } from './setupForm';
import type { SectionProps } from './types';

const URL_EXAMPLE = 'https://inventaire.example.org/api/v1';

export interface ServerFieldsProps extends SectionProps {
  /** A token is stored: the blank field keeps it. */
  tokenStored: boolean;
  /** A save was refused: the stored token is not sent to another address than the stored one. */
  tokenNeeded: boolean;
}

export function ServerFields({ values, update, tokenStored, tokenNeeded }: ServerFieldsProps) {
  const { t } = useTranslation();
  const id = useId();
  return (
    <>
      <Field label={t('setup.apiUrl')} htmlFor={`${id}-url`}>
        <input
          id={`${id}-url`}
          type="text"
          inputMode="url"
          autoComplete="off"
          spellCheck={false}
          placeholder={URL_EXAMPLE}
          value={values.apiBaseUrl}
          onChange={(event) => update({ apiBaseUrl: event.target.value })}
          className={inputClass}
        />
      </Field>
      <Field label={t('setup.apiToken')} htmlFor={`${id}-token`}>
        <input
          id={`${id}-token`}
          type="password"
          autoComplete="off"
          spellCheck={false}
          placeholder={tokenStored ? t('setup.apiTokenStored') : undefined}
          aria-invalid={tokenNeeded || undefined}
          aria-describedby={tokenNeeded ? `${id}-token-needed` : undefined}
          value={values.apiToken}
          onChange={(event) => update({ apiToken: event.target.value })}
          className={inputClass}
        />
        {tokenNeeded && (
          <p id={`${id}-token-needed`} role="alert" className="text-sm font-medium text-red-600">
            {t('setup.storedTokenOtherUrlSave')}
          </p>
        )}
      </Field>
      <Field label={t('setup.pinLabel')} htmlFor={`${id}-pin`}>
        <input
          id={`${id}-pin`}
          type="password"
          inputMode="numeric"
          autoComplete="off"
          placeholder={t('setup.pinPlaceholder')}
          value={values.pin}
          onChange={(event) => update({ pin: pinFromInput(event.target.value, values.pin) })}
          className={`${inputClass} max-w-48`}
        />
      </Field>
    </>
  );
}
