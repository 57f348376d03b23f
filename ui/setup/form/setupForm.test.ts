import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as client from '../../core/api/client';
import { PIN_VAULT_KEY } from '../../core/config/buildSettings';
import { changeLanguage } from '../../core/i18n';
import { useAppStateStore } from '../../core/stores/appStateStore';
import { useConfigStore } from '../../core/stores/configStore';
import { useSettingsStore } from '../../core/stores/settingsStore';
import {
  canSubmit,
  formFromPayload,
  invalidLabelFields,
  labelSizeFromInput,
  pinFromInput,
  readFormFromStores,
  saveSetupForm,
  storedTokenToOtherUrl,
} from './setupForm';

beforeEach(() => {
  useConfigStore.setState(useConfigStore.getInitialState(), true);
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  useAppStateStore.setState(useAppStateStore.getInitialState(), true);
});
afterEach(async () => {
  delete window.kelvora;
  await changeLanguage('fr');
});

describe('field rules', () => {
  it.each([
    ['', 90],
    ['  ', 90],
    ['0', 90],
    ['abc', 90],
    ['62', 62],
    ['62.5', 62.5],
    ['250', 250],
  ])('a width input of %j holds %s', (text, expected) => {
    expect(labelSizeFromInput(text, 90)).toBe(expected);
  });

  it.each([
    [{ labelWidthMm: 250 }, ['labelWidthMm']],
    [{ labelWidthMm: 62.5 }, ['labelWidthMm']],
    [{ labelWidthMm: 9, labelHeightMm: 201 }, ['labelWidthMm', 'labelHeightMm']],
    [{ labelWidthMm: 10, labelHeightMm: 200 }, []],
    [{ labelWidthMm: 250, printEnabled: false }, []],
  ])('label sizes %j: refused %j', (patch, refused) => {
    expect(invalidLabelFields({ ...readFormFromStores(), printEnabled: true, ...patch })).toEqual(refused);
  });

  it.each([
    ['12a', '', '12'],
    ['1234', '123', '1234'],
    ['12345', '1234', '1234'],
    ['12534', '1234', '1234'],
    ['123456', '', '1234'],
    ['123', '1234', '123'],
    // A provisioned PIN longer than four digits can still be shortened.
    ['1234567', '12345678', '1234567'],
  ])('PIN typed %j over %j keeps %j', (typed, previous, kept) => {
    expect(pinFromInput(typed, previous)).toBe(kept);
  });

  it.each([
    // URL typed, token typed, token stored: can be saved, stored token sent to another address
    ['https://a.example/api/v1', 'tok', false, true, false],
    ['https://a.example/api/v1', '', true, true, false],
    [' https://a.example/api/v1 ', '', true, true, false],
    ['https://b.example/api/v1', '', true, true, true],
    ['https://b.example/api/v1', '  ', true, true, true],
    ['https://b.example/api/v1', 'tok', true, true, false],
    ['https://a.example/api/v1', '  ', false, false, false],
    ['  ', 'tok', true, false, false],
  ])('URL %j, token typed %j, a token stored %s: can be saved %s, stored token to another address %s', (url, token, stored, ready, other) => {
    useConfigStore.setState({ apiBaseUrl: 'https://a.example/api/v1' });
    const values = { ...readFormFromStores(), apiBaseUrl: url, apiToken: token };
    expect(canSubmit(values, stored)).toBe(ready);
    expect(storedTokenToOtherUrl(values)).toBe(other);
  });
});

it('the form never holds the stored token, nor anything of it', () => {
  useConfigStore.setState({ apiBaseUrl: 'https://a.example/api/v1', apiToken: 'stored-tok', pin: '1234', isConfigured: true });
  expect(JSON.stringify(readFormFromStores())).not.toContain('stored-tok');
  expect(readFormFromStores()).toMatchObject({ apiBaseUrl: 'https://a.example/api/v1', apiToken: '', pin: '1234' });
});

it.each(['', '   '])('saving with the token field %j keeps the stored token, and the vault is not written for it', async (typed) => {
  const invoke = vi.fn(async (_name: string, _args: Record<string, unknown>) => null);
  window.kelvora = { invoke };
  useConfigStore.setState({ apiBaseUrl: 'https://a.example/api/v1', apiToken: 'stored-tok', isConfigured: true });
  await saveSetupForm({ ...readFormFromStores(), apiToken: typed, pin: '12' });
  expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: 'https://a.example/api/v1', apiToken: 'stored-tok', isConfigured: true });
  // The vault is reached (the PIN goes to it), but never for the token.
  expect(invoke.mock.calls.map(([name, args]) => [name, args.key])).toEqual([['secret_set', PIN_VAULT_KEY]]);
});

it('a confirmed payload fills the fields it names and leaves the others', () => {
  const values = { ...readFormFromStores(), apiToken: 'typed-before', pin: '1111', printEnabled: false, showSaleMode: false };
  const next = formFromPayload(values, {
    version: 1,
    apiBaseUrl: 'https://x/api/v1',
    apiToken: 'tok',
    printer: { name: 'QL', heightMm: 62, widthMm: 'wide' },
    screens: { cockpit: false },
    theme: 'dark',
    language: 'en',
    kioskOnLaunch: true,
  });
  expect(next).toEqual({
    ...values,
    language: 'en',
    kioskMode: true,
    apiBaseUrl: 'https://x/api/v1',
    apiToken: '', // stored by the payload by then: the field shows only that a token is stored
    printEnabled: true,
    printerName: 'QL',
    labelHeightMm: 62,
    showCockpitNav: false,
    theme: 'dark',
  });
});

it('saving writes connection, PIN, a fresh client, the settings in their order, then language and kiosk mode', async () => {
  const calls: string[] = [];
  const record = <T extends object>(store: T, names: (keyof T & string)[]) => {
    for (const name of names) {
      const original = store[name] as (...args: unknown[]) => unknown;
      vi.spyOn(store, name as never).mockImplementation(((...args: unknown[]) => {
        calls.push(`${name}(${args.map((a) => JSON.stringify(a)).join(', ')})`);
        return original(...args);
      }) as never);
    }
  };
  record(useConfigStore.getState(), ['configure', 'setPin']);
  record(useSettingsStore.getState(), [
    'setLabelWidthMm', 'setLabelHeightMm', 'setPrintEnabled', 'setPrinterName', 'setTheme', 'setInitialRentalStatus',
    'setAutoSplitConsumptionFromRental', 'setSearchSynonyms', 'setShowCockpitNav', 'setShowBulkReturnNav',
    'setShowSaleMode', 'setShowConsumptionMode', 'setLanguage',
  ]);
  record(useAppStateStore.getState(), ['setKioskMode']);
  vi.spyOn(client, 'resetApiClient').mockImplementation(() => calls.push('resetApiClient()'));

  await saveSetupForm({
    ...readFormFromStores(),
    apiBaseUrl: ' mock://festival',
    apiToken: 'tok ',
    pin: '12',
    labelWidthMm: 62,
    printerName: 'QL',
    theme: 'dark',
    searchSynonyms: 'a: b',
    language: 'en',
    kioskMode: true,
  });

  expect(calls).toEqual([
    'configure(" mock://festival", "tok ")',
    'setPin("12")',
    'resetApiClient()',
    'setLabelWidthMm(62)',
    'setLabelHeightMm(29)',
    'setPrintEnabled(true)',
    'setPrinterName("QL")',
    'setTheme("dark")',
    'setInitialRentalStatus("in_treatment")',
    'setAutoSplitConsumptionFromRental(true)',
    'setSearchSynonyms("a: b")',
    'setShowCockpitNav(true)',
    'setShowBulkReturnNav(true)',
    'setShowSaleMode(true)',
    'setShowConsumptionMode(false)',
    'setLanguage("en")',
    'setKioskMode(true)',
  ]);
  expect(useConfigStore.getState()).toMatchObject({ apiBaseUrl: ' mock://festival', apiToken: 'tok ', pin: '12', isConfigured: true });
});
