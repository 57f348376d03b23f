import { act, render, screen } from '@testing-library/react';
import { useTranslation } from 'react-i18next';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n, { changeLanguage, initI18n, readStoredLanguage, SETTINGS_STORAGE_KEY } from './i18n';

const t = (key: string, options?: Record<string, unknown>): string => String(i18n.t(key, options as never));

beforeEach(async () => {
  await changeLanguage('fr');
});

describe('plural forms', () => {
  it.each([
    ['fr', 0, '0 tentative'],
    ['fr', 1, '1 tentative'],
    ['fr', 2, '2 tentatives'],
    ['fr', 1000000, '1000000 tentatives'],
    ['en', 0, '0 attempts'],
    ['en', 1, '1 attempt'],
    ['en', 2, '2 attempts'],
  ] as const)('%s, count %d', async (lng, count, expected) => {
    await changeLanguage(lng);
    expect(t('pendingWrites.attempts', { count })).toBe(expected);
  });

  it('uses the bare key for every count when a text has no plural form', async () => {
    await changeLanguage('en');
    expect(t('checkout.cartHeading', { count: 3 })).toBe('Cart (3)');
    await changeLanguage('fr');
    expect(t('activity.minutesAgo', { count: 59 })).toBe('il y a 59 min');
  });
});

describe('lookup order', () => {
  const probe = {
    onlyFr: 'texte français',
    item: '{{count}} objet',
    item_other: '{{count}} objets',
    nothing_zero: 'rien',
    nothing: '{{count}} chose',
  };

  beforeEach(() => {
    i18n.addResourceBundle('fr', 'translation', { probe }, true, true);
    i18n.addResourceBundle('en', 'translation', { probe: { nothing_zero: 'nothing', nothing: '{{count}} thing' } }, true, true);
  });
  afterEach(() => {
    for (const lng of ['fr', 'en']) delete (i18n.store.data[lng].translation as Record<string, unknown>).probe;
  });

  it('falls back to French for texts missing in English, with French plural rules', async () => {
    await changeLanguage('en');
    expect(t('probe.onlyFr')).toBe('texte français');
    expect(t('probe.item', { count: 2 })).toBe('2 objets');
    expect(t('probe.item', { count: 1 })).toBe('1 objet');
  });

  it('tries the "_zero" form first for a count of 0', async () => {
    expect(t('probe.nothing', { count: 0 })).toBe('rien');
    await changeLanguage('en');
    expect(t('probe.nothing', { count: 0 })).toBe('nothing');
    expect(t('probe.nothing', { count: 1 })).toBe('1 thing');
  });

  it.each(['fr', 'en'] as const)('%s: table text, then caller default, then the key itself', async (lng) => {
    await changeLanguage(lng);
    expect(t('errors.defaultError', { defaultValue: 'zzz' })).toBe(
      lng === 'fr' ? 'Une erreur est survenue' : 'An error occurred',
    );
    expect(t('cockpit.notInTables', { name: 'Perceuse', defaultValue: 'Quantity for {{name}}' })).toBe('Quantity for Perceuse');
    expect(t('cockpit.doesNotExist')).toBe('cockpit.doesNotExist');
  });

  it.each([
    ['in_treatment', 'En traitement'],
    ['overdue', 'En retard'],
    ['draft', 'draft'],
  ])('shows status %s as %s', (status, expected) => {
    expect(t(`rentalStatus.${status}`, { defaultValue: status })).toBe(expected);
  });

  it('reaches the nested provisioning group by its dotted path', () => {
    expect(t('setup.provisioning.invalid', { reason: 'bad' })).toBe('Configuration invalide : bad');
  });
});

describe('placeholders', () => {
  it('fill named values as plain text, without escaping', async () => {
    await changeLanguage('en');
    expect(t('checkout.noItemsFound', { query: '<b>&"x"' })).toBe('No tool found for "<b>&"x""');
    expect(t('bulkReturn.summary', { returned: '<3 returned>', failed: '1 "failed"' })).toBe('<3 returned>, 1 "failed"');
  });

  it('render a missing value as empty text and warn about it', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(t('printDialog.printerInfo', { name: 'QL' })).toBe('Imprimante : QL —  ×  mm');
    expect(t('scan.rentedBy')).toBe(' — emprunté par ');
    expect(warn).toHaveBeenCalledWith(expect.stringContaining('{{width}}'));
  });
});

describe('start language from the stored settings', () => {
  const store = (raw: string) => localStorage.setItem(SETTINGS_STORAGE_KEY, raw);

  it.each([
    ['English saved', () => store(JSON.stringify({ state: { language: 'en' }, version: 1 })), 'en'],
    ['French saved', () => store(JSON.stringify({ state: { language: 'fr' }, version: 1 })), 'fr'],
    ['no entry', () => {}, 'fr'],
    ['invalid JSON', () => store('{"state":'), 'fr'],
    ['unknown language', () => store(JSON.stringify({ state: { language: 'de' }, version: 1 })), 'fr'],
    ['no state', () => store('null'), 'fr'],
    ['language not a text', () => store(JSON.stringify({ state: { language: ['en'] } })), 'fr'],
  ] as const)('%s → %s', async (_, arrange, expected) => {
    await changeLanguage(expected === 'fr' ? 'en' : 'fr'); // start from the other language
    arrange();
    expect(readStoredLanguage()).toBe(expected);
    expect(initI18n()).toBe(i18n);
    expect(i18n.language).toBe(expected);
    expect(t('nav.bulkReturn')).toBe(expected === 'fr' ? 'Retour groupé' : 'Bulk return');
  });

  it('falls back to French when local storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readStoredLanguage()).toBe('fr');
  });

  it('takes an explicit start language over the stored one; an unknown one gives French', () => {
    store(JSON.stringify({ state: { language: 'fr' }, version: 1 }));
    initI18n('en');
    expect(i18n.language).toBe('en');
    initI18n('de');
    expect(i18n.language).toBe('fr');
  });
});

describe('live language switch', () => {
  function Probe() {
    const { t: translate } = useTranslation();
    return <p>{translate('pendingWrites.attempts', { count: 0 })}</p>;
  }

  it('redraws shown texts and serves later lookups in the new language', async () => {
    render(<Probe />);
    expect(screen.getByText('0 tentative')).toBeInTheDocument();

    await act(() => changeLanguage('en'));
    expect(screen.getByText('0 attempts')).toBeInTheDocument();
    expect(i18n.t('checkoutFlow.offlineQueued')).toBe('Offline — rental queued');
    expect(document.documentElement.lang).toBe('en');

    await act(() => changeLanguage('fr'));
    expect(screen.getByText('0 tentative')).toBeInTheDocument();
  });

  it('takes effect for the very next lookup, without waiting', () => {
    void changeLanguage('en');
    expect(i18n.t('pin.incorrect')).toBe('Incorrect PIN code');
  });
});
