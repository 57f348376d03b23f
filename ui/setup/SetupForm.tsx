// The form of the setup screen: its sections, the connection test and save-and-launch. Enter in
// any single-line field saves, as the save button does.
import { useCallback, useState, type Dispatch, type FormEvent, type SetStateAction } from 'react';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { errorText } from '../core/api/errors';
import { selectHasApiToken, useConfigStore } from '../core/stores/configStore';
import { PreferenceFields } from './form/PreferenceFields';
import { PrintingSection } from './form/PrintingSection';
import { ServerFields } from './form/ServerFields';
import { SetupActions } from './form/SetupActions';
import { KioskFields } from './form/KioskFields';
import { canSubmit, invalidLabelFields, saveSetupForm, storedTokenToOtherUrl, type SetupFormValues } from './form/setupForm';
import { useConnectionTest } from './form/useConnectionTest';
import { VisibilityFields } from './form/VisibilityFields';

export interface SetupFormProps {
  values: SetupFormValues;
  setValues: Dispatch<SetStateAction<SetupFormValues>>;
}

export function SetupForm({ values, setValues }: SetupFormProps) {
  const navigate = useNavigate();
  const connectionTest = useConnectionTest();
  const tokenStored = useConfigStore(selectHasApiToken);
  // Label sizes are marked once a save was refused for them, until they are corrected.
  const [saveRefused, setSaveRefused] = useState(false);
  const invalidFields = saveRefused ? invalidLabelFields(values) : [];
  // The token field is marked once a save was refused for sending the stored token to another
  // address, until a token is typed or the stored address is back.
  const [tokenRefused, setTokenRefused] = useState(false);
  const tokenNeeded = tokenRefused && storedTokenToOtherUrl(values);
  const ready = canSubmit(values, tokenStored);

  const update = useCallback(
    (patch: Partial<SetupFormValues>) => setValues((current) => ({ ...current, ...patch })),
    [setValues],
  );

  function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!ready) return;
    const labelsRefused = invalidLabelFields(values).length > 0;
    const tokenMissing = storedTokenToOtherUrl(values);
    if (labelsRefused || tokenMissing) {
      setSaveRefused(labelsRefused);
      setTokenRefused(tokenMissing);
      return;
    }
    const saved = saveSetupForm(values);
    // Leaving the settings replaces them in the history: a step back does not reopen them.
    navigate('/', { replace: true });
    saved.catch((error: unknown) => {
      console.error('[config] the credential vault refused the API token:', error);
      toast.error(errorText(error));
    });
  }

  return (
    <form noValidate onSubmit={handleSubmit} className="space-y-6">
      <ServerFields values={values} update={update} tokenStored={tokenStored} tokenNeeded={tokenNeeded} />
      <KioskFields values={values} update={update} />
      <PrintingSection values={values} update={update} invalidFields={invalidFields} />
      <PreferenceFields values={values} update={update} />
      <VisibilityFields values={values} update={update} />
      <SetupActions
        testState={connectionTest.state}
        testError={connectionTest.errorText}
        canSubmit={ready}
        onTest={() => void connectionTest.run(values.apiBaseUrl, values.apiToken)}
      />
    </form>
  );
}
