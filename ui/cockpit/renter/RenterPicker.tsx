// Chooses the volunteer being served. The cockpit owns the chosen renter; the picker only shows
// it (with a button to change) or lets the user search, pick or create one.
import { Loader2, UserPlus, WifiOff } from 'lucide-react';
import { useEffect, useMemo, useRef, type KeyboardEvent, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import { useTranslation } from 'react-i18next';
import type { Renter } from '../../core/api/types';
import { SlowServerNote } from '../../core/components/SlowServerNote';
import { scannerTimeoutFromSettings } from '../../core/lib/scannerKeys';
import { createFieldBurst } from './fieldBurst';
import { isSearchable } from './renterMatch';
import { RenterRow } from './RenterRow';
import { SelectedRenterCard } from './SelectedRenterCard';
import { useRenterPicker, type RenterPickerState } from './useRenterPicker';

export interface RenterPickerProps {
  selected: Pick<Renter, 'name' | 'phone'> | null;
  onSelect: (renter: Renter) => void;
  onClear?: () => void;
  autoFocus?: boolean;
  /**
   * Receives a label code scanned into the search field; the field gets its earlier text back
   * once the returned promise settles (or shortly after, see SCAN_FIELD_RESTORE_MS).
   */
  onScanCode?: (code: string) => void | Promise<unknown>;
}

/**
 * A scanned label's first character stays in the field until the scan's result is on screen, at
 * most this long. The web view repaints the whole window when the focused field changes, so
 * taking it out at the Enter cost a repaint that the scan's answer then waited behind; taken out
 * with the result, both come in one repaint.
 */
export const SCAN_FIELD_RESTORE_MS = 150;

export function RenterPicker({ selected, onSelect, onClear, autoFocus = true, onScanCode }: RenterPickerProps) {
  const picker = useRenterPicker(selected, onSelect);
  if (selected) return <SelectedRenterCard renter={selected} onClear={onClear} />;
  return <SearchForm picker={picker} onSelect={onSelect} autoFocus={autoFocus} onScanCode={onScanCode} />;
}

interface SearchFormProps {
  picker: RenterPickerState;
  onSelect: (renter: Renter) => void;
  autoFocus: boolean;
  onScanCode?: (code: string) => void | Promise<unknown>;
}

function SearchForm({ picker, onSelect, autoFocus, onScanCode }: SearchFormProps) {
  const { t } = useTranslation();
  const list = useRef<HTMLUListElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const burst = useMemo(() => createFieldBurst(scannerTimeoutFromSettings), []);
  const flushTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelFlush = () => {
    if (flushTimer.current !== null) clearTimeout(flushTimer.current);
    flushTimer.current = null;
  };
  // Characters held back from a burst that was no label go into the field where the caret is.
  const putBackHeld = () => {
    cancelFlush();
    const held = burst.takeHeld();
    const field = input.current;
    if (held === '' || field === null) return;
    field.setRangeText(held, field.selectionStart ?? field.value.length, field.selectionEnd ?? field.value.length, 'end');
    picker.setQuery(field.value);
  };
  useEffect(() => cancelFlush, []);

  // After a scan, puts the text typed before it back into the field (unless something else was
  // typed there since); null when nothing waits.
  const pendingRestore = useRef<(() => void) | null>(null);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!onScanCode) {
      picker.onKeyDown(event);
      return;
    }
    // A key that comes before the last scan's result finds the field as it was before that scan.
    const restoreNow = pendingRestore.current;
    if (restoreNow) flushSync(restoreNow);
    const step = burst.key(event.key, event.timeStamp, event.currentTarget.value);
    if (step.kind === 'modifier') return;
    if (step.kind === 'scan') {
      event.preventDefault();
      cancelFlush();
      const scanned = event.currentTarget.value;
      const restore = () => {
        if (pendingRestore.current !== restore) return;
        pendingRestore.current = null;
        if (input.current === null || input.current.value === scanned) picker.setQuery(step.textBefore);
      };
      pendingRestore.current = restore;
      const handled = Promise.resolve(onScanCode(step.code)).catch(() => undefined);
      const cap = new Promise<void>((resolve) => setTimeout(resolve, SCAN_FIELD_RESTORE_MS));
      void Promise.race([handled, cap]).then(restore);
      return;
    }
    if (step.kind === 'hold') {
      event.preventDefault();
      // An Enter is still taken as the burst's up to the gap limit after its last character.
      cancelFlush();
      flushTimer.current = setTimeout(putBackHeld, scannerTimeoutFromSettings() + 1);
      return;
    }
    putBackHeld();
    picker.onKeyDown(event);
  };

  useEffect(() => {
    if (picker.highlight < 0) return;
    list.current?.children[picker.highlight]?.scrollIntoView?.({ block: 'nearest' });
  }, [picker.highlight]);

  const searchable = isSearchable(picker.query);
  let below: ReactNode = null;
  if (picker.results.length > 0) {
    below = (
      <ul ref={list} className="min-h-0 flex-1 space-y-1 overflow-y-auto" aria-label={t('renterSearch.placeholder')}>
        {picker.results.map((renter, index) => (
          <li key={renter.id}>
            <RenterRow renter={renter} highlighted={index === picker.highlight} onClick={() => onSelect(renter)} />
          </li>
        ))}
      </ul>
    );
  } else if (picker.searching && searchable) {
    below = (
      <div className="flex min-h-[120px] items-center justify-center sm:min-h-[160px]" role="status">
        <Loader2 className="h-8 w-8 animate-spin text-muted-foreground" aria-hidden />
      </div>
    );
  } else if (searchable && picker.offline) {
    // Nobody found proves nothing without the server, and a volunteer created then may be a double.
    below = (
      <p className="flex items-center gap-2 py-2 text-muted-foreground">
        <WifiOff className="h-5 w-5 shrink-0" aria-hidden />
        {t('errors.offlineSearch')}
      </p>
    );
  } else if (searchable) {
    below = (
      <div className="flex flex-col gap-3 py-2">
        <p className="text-muted-foreground">{t('renterSearch.noResults')}</p>
        <button
          type="button"
          onClick={() => void picker.create()}
          disabled={picker.creating}
          className="flex min-h-11 items-center justify-center gap-2 rounded-md bg-primary px-4 text-lg font-medium text-primary-foreground disabled:opacity-50 sm:min-h-12"
        >
          {picker.creating ? (
            <Loader2 className="h-5 w-5 animate-spin" aria-hidden />
          ) : (
            <UserPlus className="h-5 w-5" aria-hidden />
          )}
          {t('renterSearch.create', { name: picker.query.trim() })}
          <SlowServerNote active={picker.creating} />
        </button>
      </div>
    );
  } else if (picker.recent.length > 0) {
    below = (
      <section className="flex min-h-0 flex-1 flex-col gap-2">
        <h3 className="text-sm font-semibold text-muted-foreground">{t('renterSearch.recentHeading')}</h3>
        <ul className="min-h-0 flex-1 space-y-1 overflow-y-auto">
          {picker.recent.map((renter) => (
            <li key={renter.id}>
              <RenterRow renter={renter} onClick={() => onSelect(renter)} />
            </li>
          ))}
        </ul>
      </section>
    );
  }

  return (
    <div className="flex h-full min-h-0 flex-col gap-3">
      <div className="relative">
        <input
          ref={input}
          type="search"
          value={picker.query}
          onChange={(event) => picker.setQuery(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={putBackHeld}
          placeholder={t('renterSearch.placeholder')}
          aria-label={t('renterSearch.placeholder')}
          autoFocus={autoFocus}
          // The placeholder, a little smaller than the typed name, is seen whole in the column; the
          // spinner's room is kept only while it shows.
          className={`h-12 w-full rounded-md border border-input bg-background px-3 text-lg placeholder:text-base ${picker.searching ? 'pr-10' : ''}`}
        />
        {picker.searching && (
          <Loader2
            className="absolute right-3 top-1/2 h-5 w-5 -translate-y-1/2 animate-spin text-muted-foreground"
            data-testid="renter-search-spinner"
            aria-hidden
          />
        )}
      </div>
      {/* Under the field's spinner rather than in what shows below, which changes as results come. */}
      <SlowServerNote active={picker.searching} className="-mt-2 self-end text-sm text-muted-foreground" />
      {below}
    </div>
  );
}
