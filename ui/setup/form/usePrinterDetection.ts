// Printer detection for the setup screen: automatic whenever label printing is (or becomes) on,
// and on demand through the refresh button.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { queryPrinters, type PrinterQuery } from '../../core/bridge/commands';

export interface PrinterDetection {
  printers: string[];
  detecting: boolean;
  error: string;
  refresh: () => void;
}

/** The line shown for a detection: the shell's failure, or outside the shell the browser-mode text. */
function detectionFailure(result: PrinterQuery, browserModeText: string): string {
  return result.browserMode ? browserModeText : (result.error ?? '');
}

export function usePrinterDetection(printEnabled: boolean): PrinterDetection {
  const { t } = useTranslation();
  // Read when an answer comes, so the effects below need not run again for a new `t`.
  const browserModeText = useRef('');
  browserModeText.current = t('setup.printerBrowserMode');
  const [printers, setPrinters] = useState<string[]>([]);
  const [detecting, setDetecting] = useState(false);
  const [error, setError] = useState('');
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The automatic run shows no spinner; its answer is dropped when printing was switched off or
  // the screen closed in the meantime.
  useEffect(() => {
    if (!printEnabled) return;
    let current = true;
    void queryPrinters().then((result) => {
      if (!current) return;
      setPrinters(result.printers);
      const failure = detectionFailure(result, browserModeText.current);
      if (failure) setError(failure);
    });
    return () => {
      current = false;
    };
  }, [printEnabled]);

  const refresh = useCallback(() => {
    setDetecting(true);
    setError('');
    void queryPrinters().then((result) => {
      if (!mounted.current) return;
      setPrinters(result.printers);
      setError(detectionFailure(result, browserModeText.current));
      setDetecting(false);
    });
  }, []);

  return { printers, detecting, error, refresh };
}
