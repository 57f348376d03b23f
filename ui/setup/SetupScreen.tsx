// The setup screen: quick setup from a payload (pasted, dropped or scanned), then the form with
// the server connection and the kiosk's local options. Nothing but the scan sound, a successful
// connection test and a confirmed payload reaches the stores before the form is saved.
import { Settings } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useScannerPort } from '../core/scanning/scannerPort';
import { BackButton } from './components/BackButton';
import { formFromPayload, readFormFromStores } from './form/setupForm';
import { PAYLOAD_PREFIX } from './provisioning/payload';
import { ConfirmPayloadDialog } from './quickSetup/ConfirmPayloadDialog';
import { QuickSetupBlock } from './quickSetup/QuickSetupBlock';
import { useQuickSetup } from './quickSetup/useQuickSetup';
import { SetupForm } from './SetupForm';

export function SetupScreen() {
  const { t } = useTranslation();
  const [values, setValues] = useState(readFormFromStores);
  const quick = useQuickSetup((payload) => setValues((current) => formFromPayload(current, payload)));

  const scanner = useScannerPort();
  scanner.useScanner({
    onScan: (code) => {
      // Diagnostic kept for the real-window tests: the last code the screen received.
      scanner.recordScan(code);
      // Only configuration codes mean something here; any other code is ignored silently.
      if (code.startsWith(PAYLOAD_PREFIX)) quick.submit(code, 'scan');
    },
  });

  return (
    <div className="flex justify-center p-4 sm:p-8">
      <div className="w-full max-w-2xl space-y-6 rounded-xl border bg-card p-6 text-card-foreground shadow-sm">
        <div className="flex items-center justify-between gap-3">
          <h1 className="flex items-center gap-3 text-2xl font-semibold">
            <Settings className="h-7 w-7" aria-hidden />
            {t('setup.title')}
          </h1>
          <BackButton />
        </div>
        <QuickSetupBlock quick={quick} />
        <SetupForm values={values} setValues={setValues} />
      </div>
      <ConfirmPayloadDialog payload={quick.pending} onConfirm={() => void quick.confirm()} onCancel={quick.cancel} />
    </div>
  );
}
