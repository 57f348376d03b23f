// Label printing: on/off, the printer (detected list or typed name) and the label size.
import { Printer, RefreshCw } from 'lucide-react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { Field, inputClass, OnOffButton } from '../components/controls';
import { DEFAULT_LABEL_HEIGHT_MM, DEFAULT_LABEL_WIDTH_MM, labelSizeFromInput, MAX_LABEL_MM, MIN_LABEL_MM } from './setupForm';
import type { SectionProps } from './types';
import { usePrinterDetection } from './usePrinterDetection';

export interface PrintingSectionProps extends SectionProps {
  /** Label dimensions marked after a refused save. */
  invalidFields: readonly string[];
}

export function PrintingSection({ values, update, invalidFields }: PrintingSectionProps) {
  const { t } = useTranslation();
  const id = useId();
  const detection = usePrinterDetection(values.printEnabled);

  return (
    <div className="space-y-4">
      <div className="flex items-center justify-between gap-4">
        <p className="flex items-center gap-2 font-medium">
          <Printer className="h-5 w-5" aria-hidden />
          {t('setup.labelPrinting')}
        </p>
        <OnOffButton label={t('setup.labelPrinting')} on={values.printEnabled} onChange={(printEnabled) => update({ printEnabled })} />
      </div>

      {values.printEnabled && (
        <div className="space-y-4 border-l-2 pl-4">
          <Field label={t('setup.labelPrinter')} htmlFor={`${id}-printer`}>
            <div className="flex gap-2">
              <PrinterChoice id={`${id}-printer`} printers={detection.printers} value={values.printerName} onChange={(printerName) => update({ printerName })} />
              <button
                type="button"
                aria-label={`${t('setup.labelPrinter')} ↻`}
                disabled={detection.detecting}
                onClick={detection.refresh}
                className="flex h-11 w-11 shrink-0 items-center justify-center rounded-md border border-input hover:bg-accent disabled:opacity-60"
              >
                <RefreshCw className={`h-5 w-5 ${detection.detecting ? 'animate-spin' : ''}`} aria-hidden />
              </button>
            </div>
            {detection.error && (
              <p className="text-sm text-amber-600">{t('setup.printerDetectFailed', { error: detection.error })}</p>
            )}
            <p className="text-sm text-muted-foreground">
              {values.printerName ? t('setup.printerDirect') : t('setup.printerDialog')}
            </p>
          </Field>

          <Field label={t('setup.labelSize')}>
            <div className="flex items-center gap-2">
              <SizeInput
                label={t('setup.width')}
                value={values.labelWidthMm}
                invalid={invalidFields.includes('labelWidthMm')}
                onChange={(text) => update({ labelWidthMm: labelSizeFromInput(text, DEFAULT_LABEL_WIDTH_MM) })}
              />
              <span aria-hidden>×</span>
              <SizeInput
                label={t('setup.height')}
                value={values.labelHeightMm}
                invalid={invalidFields.includes('labelHeightMm')}
                onChange={(text) => update({ labelHeightMm: labelSizeFromInput(text, DEFAULT_LABEL_HEIGHT_MM) })}
              />
            </div>
            <p className="text-sm text-muted-foreground">{t('setup.labelSizeHelp')}</p>
          </Field>
        </div>
      )}
    </div>
  );
}

function PrinterChoice({ id, printers, value, onChange }: { id: string; printers: string[]; value: string; onChange: (name: string) => void }) {
  const { t } = useTranslation();
  if (printers.length === 0) {
    return (
      <input
        id={id}
        type="text"
        autoComplete="off"
        spellCheck={false}
        placeholder={t('setup.printerPlaceholder')}
        value={value}
        onChange={(event) => onChange(event.target.value)}
        className={inputClass}
      />
    );
  }
  // A name set earlier that the detection did not report stays selectable.
  const names = value && !printers.includes(value) ? [...printers, value] : printers;
  return (
    <select id={id} value={value} onChange={(event) => onChange(event.target.value)} className={inputClass}>
      <option value="">{t('setup.noPrinter')}</option>
      {names.map((name) => (
        <option key={name} value={name}>
          {name}
        </option>
      ))}
    </select>
  );
}

function SizeInput({ label, value, invalid, onChange }: { label: string; value: number; invalid: boolean; onChange: (text: string) => void }) {
  return (
    <input
      type="number"
      inputMode="numeric"
      min={MIN_LABEL_MM}
      max={MAX_LABEL_MM}
      step={1}
      aria-label={label}
      placeholder={label}
      aria-invalid={invalid || undefined}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      className={`${inputClass} w-28`}
    />
  );
}
