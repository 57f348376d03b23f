// The single-label print dialog: a preview of the label of one volunteer, item or unit, a copy
// count, and one button that prints straight to the configured printer or, without one,
// through a print dialog.
import { Loader2 } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../../core/stores/settingsStore';
import { parseCopyCount, MAX_COPIES } from '../copyCount';
import type { LabelTarget } from '../../core/lib/labelTarget';
import { scanCodeFor } from '../labelTarget';
import { buildLabelHtml } from '../rendering/buildLabelHtml';
import { displayCode } from '../rendering/labelLayout';
import { printHtml, printLabelSilent } from '../rendering/printing';
import { makeQrDataUrl } from '../rendering/qrImage';
import { usePrintRun } from '../usePrintRun';
import { LabelDialogFrame } from './LabelDialogFrame';
import { LabelPreview } from './LabelPreview';
import { PrintButton, PrintErrorBox } from './PrintButton';

export interface PrintLabelDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  item: LabelTarget | null;
}

export function PrintLabelDialog({ open, onOpenChange, item }: PrintLabelDialogProps) {
  const { t } = useTranslation();
  const widthMm = useSettingsStore((s) => s.labelWidthMm);
  const heightMm = useSettingsStore((s) => s.labelHeightMm);
  const printerName = useSettingsStore((s) => s.printerName);
  const [qrDataUrl, setQrDataUrl] = useState<string | null>(null);
  const [qrLoading, setQrLoading] = useState(false);
  const [copiesText, setCopiesText] = useState('1');
  const { printState, errorText, run, reset } = usePrintRun(onOpenChange);
  const copies = parseCopyCount(copiesText);
  const active = open && item ? item : null;
  // The QR depends on the target's scan code only; a new object for the same target keeps it.
  const scanCode = active ? scanCodeFor(active) : null;

  useEffect(() => {
    reset();
    if (scanCode === null) {
      setQrDataUrl(null);
      setQrLoading(false);
      setCopiesText('1');
      return;
    }
    let current = true;
    setQrLoading(true);
    makeQrDataUrl(scanCode)
      .then(
        (url) => current && setQrDataUrl(url),
        () => current && setQrDataUrl(null),
      )
      .finally(() => current && setQrLoading(false));
    return () => {
      current = false;
    };
  }, [scanCode, reset]);

  const code = active ? displayCode(active.code) : '';
  const labelFor = (target: LabelTarget, qr: string) => ({
    qrDataUrl: qr,
    name: target.name,
    code,
    widthMm: useSettingsStore.getState().labelWidthMm,
    heightMm: useSettingsStore.getState().labelHeightMm,
    labelType: target.type,
  });

  const previewHtml = useMemo(
    () =>
      active && qrDataUrl
        ? buildLabelHtml({ qrDataUrl, name: active.name, code, widthMm, heightMm, labelType: active.type })
        : '',
    [active, qrDataUrl, code, widthMm, heightMm],
  );

  function print() {
    if (!active || !qrDataUrl || printState === 'printing') return;
    const label = labelFor(active, qrDataUrl);
    const printer = useSettingsStore.getState().printerName;
    if (printer) {
      void run(true, () => printLabelSilent({ ...label, printerName: printer, copies }));
    } else {
      const one = buildLabelHtml(label);
      void run(false, () => printHtml(Array.from({ length: copies }, () => one).join('\n')));
    }
  }

  const title = item?.type === 'renter' ? t('printDialog.titleRenter') : t('printDialog.titleItem');

  return (
    <LabelDialogFrame open={open} onClose={() => onOpenChange(false)} title={title} className="max-w-[450px]">
      {active && (
        <>
          {qrLoading ? (
            <div className="flex h-[120px] items-center justify-center">
              <Loader2 className="size-8 animate-spin text-muted-foreground" aria-hidden="true" />
            </div>
          ) : qrDataUrl ? (
            <LabelPreview html={previewHtml} description={`${active.name} ${code}`.trim()} />
          ) : (
            <p className="text-sm text-red-600">{t('printDialog.qrError')}</p>
          )}

          <div className="flex items-center gap-3">
            <label htmlFor="copies" className="font-medium">
              {t('printDialog.copies')}
            </label>
            <input
              id="copies"
              type="number"
              min={1}
              max={MAX_COPIES}
              value={copiesText}
              onChange={(event) => setCopiesText(event.target.value)}
              onBlur={() => setCopiesText(String(copies))}
              className="h-11 w-20 rounded-md border bg-background px-2"
            />
          </div>

          <p className="text-sm text-muted-foreground">
            {printerName
              ? t('printDialog.printerInfo', { name: printerName, width: widthMm, height: heightMm })
              : t('printDialog.noPrinterHelp')}
          </p>

          {printState === 'error' && <PrintErrorBox text={errorText || t('printDialog.printError')} />}

          <PrintButton
            state={printState}
            disabled={!qrDataUrl || qrLoading || printState === 'printing' || printState === 'done'}
            onClick={print}
            className="h-12 text-lg"
            printingText={t('printDialog.printing')}
            sentText={t('printDialog.sent')}
            onCancel={() => onOpenChange(false)}
            cancelText={t('common.cancel')}
          >
            {copies > 1 ? t('printDialog.printCopies', { count: copies }) : t('printDialog.print')}
          </PrintButton>
        </>
      )}
    </LabelDialogFrame>
  );
}
