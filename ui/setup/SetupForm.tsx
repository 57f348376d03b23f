// The form of the setup screen: its sections, the connection test and save-and-launch. Enter in
// any single-line field saves, as the save button does.
import { useState, type Dispatch, type FormEvent, type SetStateAction } from 'react';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { errorText } from '../core/api/errors';
import { PreferenceFields } from './form/PreferenceFields';
import { PrintingSection } from './form/PrintingSection';
import { ServerFields } from './form/ServerFields';
import { SetupActions } from './form/SetupActions';
import { canSubmit, invalidLabelFields, saveSetupForm, type SetupFormValues } from './form/setupForm';
import { useConnectionTest } from './form/useConnectionTest';
import { VisibilityFields } from './form/VisibilityFields';

export interface SetupFormProps {
  values: SetupFormValues;
  setValues: Dispatch<SetStateAction<SetupFormValues>>;
}

export function SetupForm({ values, setValues }: SetupFormProps) {
  const navigate = useNavigate();
  const connectionTest = useConnectionTest();
  // Label sizes are marked once a save was refused for them, until they are corrected.
  const [saveRefused, setSaveRefused] = useState(false);
  const invalidFields = saveRefused ? invalidLabelFields(values) : [];
  const ready = canSubmit(values);

  const update = (patch: Partial<SetupFormValues>) => setValues((current) => ({ ...current, ...patch }));

  function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (!ready) return;
    if (invalidLabelFields(values).length > 0) {
      setSaveRefused(true);
      return;
    }
    const tokenStored = saveSetupForm(values);
    // Leaving the settings replaces them in the history: a step back does not reopen them.
    navigate('/', { replace: true });
    tokenStored.catch((error: unknown) => {
      console.error('[config] the credential vault refused the API token:', error);
      toast.error(errorText(error));
    });
  }

  return (
    <form noValidate onSubmit={handleSubmit} className="space-y-6">
      <ServerFields values={values} update={update} />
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
