// What the accessibility tests read off a page: axe-core's findings, the controls too small for a
// finger, where the keyboard focus stands, and the texts of the locale tables to find controls by
// the words a person sees in either language.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { UI_DIR } from './harness.mjs';

const AXE_SCRIPT = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

/** Where the screenshots of the browser tests are kept for a person to look at. */
export const SHOTS_DIR = path.join(UI_DIR, '..', 'build', 'browser-shots');

/** The impacts that fail a screen; "minor" findings are let through. */
export const BLOCKING_IMPACTS = ['moderate', 'serious', 'critical'];

const tables = Object.fromEntries(
  ['fr', 'en'].map((language) => [language, JSON.parse(readFileSync(path.join(UI_DIR, 'core', 'locales', `${language}.json`), 'utf8'))]),
);

/**
 * A translator over the locale tables, as the UI writes texts: "a.b" looked up with {{name}}
 * placeholders filled in; with a `count`, the counted form i18next picks when the table has one
 * ("_zero" for none, else the language's plural category, "many" read as "_other"), the bare
 * text otherwise.
 */
export function textsOf(language) {
  const lookUp = (key) => key.split('.').reduce((node, part) => node?.[part], tables[language]);
  const category = new Intl.PluralRules(language);
  const counted = (key, count) => {
    const form = category.select(count);
    return (count === 0 ? lookUp(`${key}_zero`) : undefined) ?? lookUp(`${key}_${form}`) ?? (form === 'many' ? lookUp(`${key}_other`) : undefined);
  };
  return (key, values = {}) => {
    const text = ('count' in values ? counted(key, values.count) : undefined) ?? lookUp(key);
    if (typeof text !== 'string') throw new Error(`no text "${key}" in ${language}.json`);
    return text.replace(/\{\{\s*(\w+)\s*\}\}/g, (_, name) => String(values[name]));
  };
}

/**
 * The label preview is a picture of the printed label, named as one image; the words drawn on it
 * are the label's print design (small grey type on paper), not text of the screen.
 */
const NOT_SCREEN_TEXT = ['[data-testid="label-preview"]'];

/** axe-core's findings on the whole page at `BLOCKING_IMPACTS`, as short lines naming each node. */
export async function blockingFindings(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE_SCRIPT });
  const { violations } = await page.evaluate(
    (exclude) => window.axe.run({ exclude: exclude.map((selector) => [selector]) }, { resultTypes: ['violations'] }),
    NOT_SCREEN_TEXT,
  );
  return violations
    .filter((violation) => BLOCKING_IMPACTS.includes(violation.impact))
    .flatMap((violation) =>
      violation.nodes.map((node) => `${violation.impact} ${violation.id}: ${node.target.join(' ')} — ${node.failureSummary.replace(/\s+/g, ' ')}`),
    );
}

/**
 * The controls shown on screen that are less than 44 px high, as "name (height)". A checkbox
 * counts by its label, which is what a finger presses.
 */
export function smallControls(page, minHeight = 44) {
  return page.evaluate((min) => {
    const selector = 'button, a[href], input:not([type=hidden]), select, textarea, [role=button], [role=tab], [role=switch]';
    const shown = (element) => {
      const style = getComputedStyle(element);
      if (style.visibility === 'hidden' || element.closest('[aria-hidden=true], .sr-only')) return false;
      const box = element.getBoundingClientRect();
      return box.width > 1 && box.height > 1;
    };
    const nameOf = (element) =>
      (element.getAttribute('aria-label') || element.textContent || element.getAttribute('placeholder') || element.tagName).trim().slice(0, 40);
    return [...document.querySelectorAll(selector)]
      .filter(shown)
      .map((element) => {
        const target = element.type === 'checkbox' || element.type === 'radio' ? (element.closest('label') ?? element) : element;
        return { name: nameOf(element), height: Math.round(target.getBoundingClientRect().height * 10) / 10 };
      })
      .filter(({ height }) => height < min - 0.5)
      .map(({ name, height }) => `${name} (${height} px)`);
  }, minHeight);
}

/**
 * The focused element: its accessible-ish name, whether it lies on screen, and whether it shows a
 * focus mark (an outline or a ring drawn as a box shadow).
 */
export function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return null;
    const style = getComputedStyle(element);
    const box = element.getBoundingClientRect();
    const onScreen = box.width > 1 && box.height > 1 && box.bottom > 0 && box.right > 0 && box.top < innerHeight && box.left < innerWidth;
    const outlined = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
    // A ring is a shadow spread by 2 px or more; the cards' flat 1 px edge is none.
    const ringed = /0px 0px 0px (?:[2-9]|\d{2,})(?:\.\d+)?px/.test(style.boxShadow);
    return {
      name: (element.getAttribute('aria-label') || element.innerText || element.getAttribute('placeholder') || '').replace(/\s+/g, ' ').trim(),
      tag: element.tagName.toLowerCase(),
      tabIndex: element.tabIndex,
      onScreen,
      marked: element.matches(':focus-visible') && (outlined || ringed),
    };
  });
}
