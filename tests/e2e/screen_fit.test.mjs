// The cockpit at the window's own size (1280 × 800) in the real window, as a counter sees it
// before anybody is served and mid-checkout: the volunteer with the longest name selected and a
// filled cart. Nothing is cut, no text and no placeholder of the fields shown (the open-rentals
// filter's included: the demo festival has enough rentals for it); the pictures are kept under
// build/e2e/. Needs a display (Xvfb).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { cartHolds, counter, RENTER_SEARCH, renterSearchHasFocus, selectedRenterIs } from './lib/counter.mjs';
import { saveScreenshot } from './lib/kiosk.mjs';
import { clickButton, waitForPage } from './lib/page.mjs';
import { scan } from './lib/scanner.mjs';

const ZOE = { name: 'Zoé Müller-Lefèvre', label: 'QXV:1:c:30000000-0000-4000-8000-000000000004' };
const CAISSE = { id: 101, name: 'Caisse magasin', label: 'QXV:1:i:10000000-0000-4000-8000-000000000101' };
const GAFFER = { id: 103, name: 'Rouleau gaffer', label: 'QXV:1:i:10000000-0000-4000-8000-000000000103' };

const FILTER = 'Filtrer par bénévole ou outil…';

// What the page measures of itself: its size, every element whose text is cut (overflowing its
// box while hiding the overflow, or ending in an ellipsis), the placeholders of the empty fields
// shown and those wider than their field's text room, and the lines the phone number takes. A
// placeholder is measured in its own font where the web view tells it, else in the field's, which
// is never smaller.
const MEASURE = `
  const cut = [];
  for (const el of document.querySelectorAll('body *')) {
    if (!el.offsetParent || !el.textContent.trim() || el.children.length) continue;
    const box = el.getBoundingClientRect();
    if (box.width <= 1 || box.height <= 1) continue;  // text for screen readers only
    const style = getComputedStyle(el);
    const hides = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis';
    if (hides && el.scrollWidth > el.clientWidth + 1) cut.push(el.textContent.trim());
  }
  const ctx = document.createElement('canvas').getContext('2d');
  const placeholders = [];
  const cutPlaceholders = [];
  for (const input of document.querySelectorAll('input[placeholder]')) {
    if (input.value !== '' || input.getClientRects().length === 0 || input.getBoundingClientRect().width <= 1) continue;
    const field = getComputedStyle(input);
    const font = getComputedStyle(input, '::placeholder');
    ctx.font = [font.fontStyle, font.fontWeight, font.fontSize, font.fontFamily].join(' ');
    const room = input.clientWidth - parseFloat(field.paddingLeft) - parseFloat(field.paddingRight);
    placeholders.push(input.placeholder);
    if (ctx.measureText(input.placeholder).width > room) cutPlaceholders.push(input.placeholder);
  }
  const card = document.querySelector('[data-testid=selected-renter]');
  const phone = [...(card?.querySelectorAll('*') ?? [])].find((el) => !el.children.length && /^\\+?[\\d ]{8,}$/.test(el.textContent.trim()));
  const lines = phone ? new Set([...phone.getClientRects()].map((r) => Math.round(r.top))).size : 0;
  return { width: innerWidth, height: innerHeight, cut, placeholders, cutPlaceholders, phone: phone?.textContent.trim() ?? null, phoneLines: lines };`;

describe('the cockpit at 1280 × 800', () => {
  const c = counter('screen-fit');

  test('nobody served yet: no text and no placeholder cut', { timeout: 120000 }, async () => {
    const { session } = c;
    await renterSearchHasFocus(session);
    await waitForPage(session, 'return !!document.querySelector(`input[placeholder="${arguments[0]}"]`);', 'the open-rentals filter', 15000, FILTER);

    const shown = await session.execute(MEASURE);
    saveScreenshot('cockpit-start-1280x800.png');
    assert.deepEqual([shown.width, shown.height], [1280, 800]);
    assert.ok(shown.placeholders.includes(FILTER) && shown.placeholders.includes(RENTER_SEARCH), `placeholders measured: ${shown.placeholders}`);
    assert.deepEqual(shown.cutPlaceholders, [], 'placeholders cut on the screen');
    assert.deepEqual(shown.cut, [], 'texts cut on the screen');
  });

  test('a long name and a filled cart: nothing cut, the phone number on one line', { timeout: 120000 }, async () => {
    const { session } = c;
    await renterSearchHasFocus(session);
    scan(ZOE.label);
    await selectedRenterIs(session, ZOE.name);
    // Zoé holds a rental, so the counter offers her return first: this is a lend.
    await clickButton(session, 'Location');
    for (const item of [CAISSE, GAFFER]) scan(item.label);
    await cartHolds(session, [CAISSE, GAFFER]);

    const shown = await session.execute(MEASURE);
    saveScreenshot('cockpit-1280x800.png');
    assert.deepEqual([shown.width, shown.height], [1280, 800]);
    assert.deepEqual(shown.cut, [], 'texts cut on the screen');
    assert.ok(shown.placeholders.includes(FILTER), `placeholders measured: ${shown.placeholders}`);
    assert.deepEqual(shown.cutPlaceholders, [], 'placeholders cut on the screen');
    assert.ok(shown.phone, 'no phone number on the volunteer card');
    assert.equal(shown.phoneLines, 1, `the phone number ${shown.phone} breaks`);
  });
});
