// Printer detection for the setup screen: automatic whenever label printing is (or becomes) on,
// and on demand through the refresh button.
import { useCallback, useEffect, useRef, useState } from 'react';
import { queryPrinters } from '../../core/bridge/commands';

export interface PrinterDetection {
  printers: string[];
  detecting: boolean;
  error: string;
  refresh: () => void;
}

export function usePrinterDetection(printEnabled: boolean): PrinterDetection {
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
      if (result.error) setError(result.error);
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
      setError(result.error ?? '');
      setDetecting(false);
    });
  }, []);

  return { printers, detecting, error, refresh };
}
