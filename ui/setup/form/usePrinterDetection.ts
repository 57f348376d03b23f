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

export function usePrinterDetection(printEnabled: boolean): PrinterDetection {
  const { t } = useTranslation();
  // Read when an answer comes, so the effects below need not run again for a new `t`.
  const failureOf = useRef((result: PrinterQuery) => result.error ?? '');
  failureOf.current = (result) => (result.browserMode ? t('setup.printerBrowserMode') : (result.error ?? ''));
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
      const failure = failureOf.current(result);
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
      setError(failureOf.current(result));
      setDetecting(false);
    });
  }, []);

  return { printers, detecting, error, refresh };
}
