// Search field and add button: two characters or more search by name, and a result adds its item;
// Enter or "add" hands the text over (a code is looked up, a name adds the first result).
import { Loader2, Plus, Search } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { SearchResult } from '../core/api/operations/searchItems';
import { SlowServerNote } from '../core/components/SlowServerNote';

export interface ItemSearchCardProps {
  text: string;
  onTextChange: (text: string) => void;
  results: SearchResult[];
  searching: boolean;
  scanning: boolean;
  submitting: boolean;
  /** Adds what the field's text stands for; the field is enabled again when it settles. */
  onEnter: (text: string) => Promise<void>;
  onPick: (result: SearchResult) => void;
}

export function ItemSearchCard({ text, onTextChange, results, searching, scanning, submitting, onEnter, onPick }: ItemSearchCardProps) {
  const { t } = useTranslation();
  const field = useRef<HTMLInputElement>(null);
  const [entering, setEntering] = useState(false);
  const busy = scanning || submitting || entering;
  const refocus = useRef(false);

  // The field is disabled while its text is handled; once enabled again it takes the next code.
  // Text left in it (nothing was found) is selected, so the next scan or keystroke replaces it.
  useEffect(() => {
    if (busy || !refocus.current) return;
    refocus.current = false;
    field.current?.focus();
    field.current?.select();
  }, [busy]);

  function handleSubmit(event: FormEvent) {
    event.preventDefault();
    if (busy || text.trim() === '') return;
    refocus.current = true;
    setEntering(true);
    void onEnter(text).finally(() => setEntering(false));
  }

  return (
    <section className="space-y-3 rounded-xl border bg-card p-4 text-card-foreground shadow-sm">
      <form className="flex gap-3" onSubmit={handleSubmit}>
        <div className="relative flex-1">
          <Search className="pointer-events-none absolute left-3 top-1/2 h-5 w-5 -translate-y-1/2 text-muted-foreground" aria-hidden />
          <input
            ref={field}
            type="text"
            className="h-12 w-full rounded-md border border-input bg-background pl-11 pr-11 text-lg focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-50"
            placeholder={t('bulkReturn.searchPlaceholder')}
            aria-label={t('bulkReturn.searchPlaceholder')}
            autoComplete="off"
            value={text}
            disabled={busy}
            onChange={(event) => onTextChange(event.target.value)}
          />
          {searching && (
            <Loader2
              className="absolute right-3 top-1/2 h-5 w-5 -translate-y-1/2 animate-spin text-muted-foreground"
              data-testid="search-spinner"
              aria-hidden
            />
          )}
        </div>
        <button
          type="submit"
          className="flex h-12 min-w-28 items-center justify-center rounded-md bg-primary px-6 text-lg font-semibold text-primary-foreground hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-50"
          disabled={busy || text.trim() === ''}
        >
          {scanning || entering ? <Loader2 className="h-5 w-5 animate-spin" aria-label={t('common.add')} /> : t('common.add')}
        </button>
      </form>
      {/* One note for both spinners: the field's search and the look-up behind "add". */}
      <SlowServerNote active={searching || scanning || entering} className="block text-right text-sm text-muted-foreground" />
      {results.length > 0 && (
        // Bounded, so that the list and its submit button stay on the screen.
        <ul className="max-h-[25vh] space-y-2 overflow-y-auto">
          {results.map((result) => (
            <li key={`${result.type}-${result.id}`}>
              <button
                type="button"
                className="flex min-h-14 w-full items-center gap-3 rounded-md border border-input px-4 py-2 text-left -outline-offset-2 hover:bg-accent disabled:pointer-events-none disabled:opacity-50"
                disabled={submitting}
                onClick={() => onPick(result)}
              >
                <span className="min-w-0 flex-1">
                  <span className="block font-medium break-words">{result.name}</span>
                  {result.code && <span className="block text-sm text-muted-foreground">{result.code}</span>}
                </span>
                <Plus className="h-5 w-5 shrink-0" aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
