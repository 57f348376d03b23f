// Creates an item on the spot when the search found nothing. The created item goes back to the
// checkout panel; creation is never queued offline, a failure keeps the dialog and its fields.
import { useQueryClient } from '@tanstack/react-query';
import { Loader2, PackagePlus } from 'lucide-react';
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PayloadKey } from '../../core/api/idempotency';
import { createItem, type CreateItemFields } from '../../core/api/operations/createItem';
import { getItemTypes } from '../../core/api/operations/getItemTypes';
import { refreshServerData } from '../../core/api/serverFreshness';
import type { Item, ItemType } from '../../core/api/types';
import { Modal } from '../../core/components/Modal';
import { SlowServerNote } from '../../core/components/SlowServerNote';

const MAX_QUANTITY = 9999;

export interface CreateItemDialogProps {
  open: boolean;
  /** The search text; the name starts as this text trimmed. */
  initialName: string;
  onClose: () => void;
  onCreated: (item: Item) => void;
}

export function CreateItemDialog({ open, initialName, onClose, onCreated }: CreateItemDialogProps) {
  const { t } = useTranslation();
  const { itemTypes, loading } = useItemTypes(open);
  return (
    <Modal
      closeLabel={t('common.close')}
      open={open}
      onClose={onClose}
      panelClassName="max-w-md"
      titleClassName="flex items-center gap-2 text-xl font-semibold"
      title={
        <>
          <PackagePlus className="h-6 w-6" aria-hidden />
          {t('createItemDialog.title')}
        </>
      }
    >
      {/* Mounted per opening, so every opening starts from fresh values and a fresh key. */}
      <CreateItemForm
        initialName={initialName}
        itemTypes={itemTypes}
        loadingTypes={loading}
        onCreated={(item) => {
          onCreated(item);
          onClose();
        }}
      />
    </Modal>
  );
}

/**
 * The item types, asked again at each opening. A failure keeps the list an earlier opening
 * loaded; an answer that arrives after the dialog was closed is dropped.
 */
function useItemTypes(open: boolean): { itemTypes: ItemType[]; loading: boolean } {
  const [itemTypes, setItemTypes] = useState<ItemType[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!open) return;
    let current = true;
    setLoading(true);
    getItemTypes()
      .then((types) => {
        if (current) setItemTypes(types);
      })
      .catch(() => {})
      .finally(() => {
        if (current) setLoading(false);
      });
    return () => {
      current = false;
      setLoading(false);
    };
  }, [open]);
  return { itemTypes, loading };
}

interface CreateItemFormProps {
  initialName: string;
  itemTypes: readonly ItemType[];
  loadingTypes: boolean;
  onCreated: (item: Item) => void;
}

function CreateItemForm({ initialName, itemTypes, loadingTypes, onCreated }: CreateItemFormProps) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [name, setName] = useState(() => initialName.trim());
  const [code, setCode] = useState('');
  const [quantity, setQuantity] = useState(1);
  const [categoryId, setCategoryId] = useState('');
  const [consumable, setConsumable] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState('');
  // The same request keeps its key while the dialog is open, so a second press after a lost
  // answer cannot create the item twice.
  const payloadKey = useRef(new PayloadKey());

  function handleQuantity(event: ChangeEvent<HTMLInputElement>) {
    const value = Number(event.target.value);
    setQuantity(value >= 1 ? value : 1);
  }

  async function handleSubmit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const trimmedName = name.trim();
    // The browser refuses an invalid form before this runs; the check keeps it so everywhere.
    if (trimmedName === '' || submitting || !event.currentTarget.checkValidity()) return;
    const trimmedCode = code.trim();
    const body: CreateItemFields = {
      name: trimmedName,
      ...(trimmedCode !== '' && { code: trimmedCode }),
      quantity,
      ...(categoryId !== '' && { category_id: Number(categoryId) }),
      ...(consumable && { is_consumable: true }),
    };
    setSubmitting(true);
    setError('');
    try {
      const item = await createItem(body, { idempotencyKey: payloadKey.current.keyFor(body) });
      // The new item belongs in the results, the default list included.
      void refreshServerData(queryClient);
      onCreated(item);
    } catch {
      setError(t('createItemDialog.createError'));
    } finally {
      setSubmitting(false);
    }
  }

  const fieldClass =
    'h-11 w-full rounded-md border border-input bg-background px-3 text-base focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring';
  return (
    <form className="mt-4 flex flex-col gap-4" onSubmit={(event) => void handleSubmit(event)}>
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-medium">{t('createItemDialog.name')}</span>
        <input
          type="text"
          value={name}
          onChange={(event) => setName(event.target.value)}
          placeholder={t('createItemDialog.namePlaceholder')}
          autoFocus
          autoComplete="off"
          className={fieldClass}
        />
      </label>
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-medium">{t('createItemDialog.code')}</span>
        <input
          type="text"
          value={code}
          onChange={(event) => setCode(event.target.value)}
          placeholder={t('createItemDialog.codePlaceholder')}
          autoComplete="off"
          className={fieldClass}
        />
        <span className="text-xs text-muted-foreground">{t('createItemDialog.codeHelp')}</span>
      </label>
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-medium">{t('createItemDialog.quantity')}</span>
        <input
          type="number"
          min={1}
          max={MAX_QUANTITY}
          step={1}
          value={quantity}
          onChange={handleQuantity}
          className={`${fieldClass} max-w-32`}
        />
      </label>
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-medium">{t('createItemDialog.category')}</span>
        <select
          value={categoryId}
          onChange={(event) => setCategoryId(event.target.value)}
          disabled={loadingTypes}
          className={`${fieldClass} disabled:opacity-50`}
        >
          <option value="">{loadingTypes ? t('createItemDialog.categoryLoading') : t('createItemDialog.categoryNone')}</option>
          {itemTypes.map((type) => (
            <option key={type.id} value={String(type.id)}>
              {type.name}
            </option>
          ))}
        </select>
      </label>
      <label className="flex min-h-11 items-center gap-3">
        <input type="checkbox" checked={consumable} onChange={(event) => setConsumable(event.target.checked)} className="h-5 w-5" />
        <span>{t('createItemDialog.consumable')}</span>
      </label>
      {error && (
        <p role="alert" className="rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-800">
          {error}
        </p>
      )}
      <button
        type="submit"
        disabled={name.trim() === '' || submitting}
        className="flex h-12 w-full items-center justify-center gap-2 rounded-md bg-primary px-4 text-lg font-bold text-primary-foreground hover:bg-primary/90 disabled:pointer-events-none disabled:opacity-50"
      >
        {submitting ? <Loader2 className="h-5 w-5 animate-spin" aria-hidden /> : <PackagePlus className="h-5 w-5" aria-hidden />}
        {t('createItemDialog.submit')}
        <SlowServerNote active={submitting} />
      </button>
    </form>
  );
}
