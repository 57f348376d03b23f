// Reading and pressing the kiosk's screen through WebDriver, by what a person sees: button texts
// (or their accessible names) and the text on the screen.
import { until } from './services.mjs';

// Page side: the enabled, displayed buttons named `name` (exact text after white-space folding, or
// accessible name; a {source, flags} object is a pattern). With `near`, only buttons inside an
// element showing that text, the closest such element first.
const FIND_BUTTONS = `
  const fold = (s) => (s ?? '').replace(/\\s+/g, ' ').trim();
  const matches = (name, text) =>
    typeof name === 'string' ? text === name : new RegExp(name.source, name.flags).test(text);
  function findButtons(name, near) {
    const found = [];
    for (const b of document.querySelectorAll('button, [role=button]')) {
      if (b.disabled || b.getClientRects().length === 0) continue;
      if (!matches(name, fold(b.textContent)) && !matches(name, fold(b.getAttribute('aria-label')))) continue;
      let scope = b;
      if (near) {
        while (scope && !fold(scope.textContent).includes(near)) scope = scope.parentElement;
        if (!scope) continue;
      }
      found.push({ b, size: fold(scope.textContent).length });
    }
    found.sort((x, y) => x.size - y.size);
    return near ? found.filter((f) => f.size === found[0].size).map((f) => f.b) : found.map((f) => f.b);
  }
`;

const pattern = (name) => (name instanceof RegExp ? { source: name.source, flags: name.flags } : name);

/** The visible text of the screen, white space folded. */
export function screenText(session) {
  return session.execute('return document.body.innerText.replace(/\\s+/g, " ")');
}

/** What a failing wait reports: the buttons on screen and the text. */
async function screenDump(session) {
  const dump = await session
    .execute(
      `return { buttons: [...document.querySelectorAll('button')].filter((b) => b.getClientRects().length)
                 .map((b) => (b.disabled ? '[disabled] ' : '') + ((b.textContent || '').trim() || b.getAttribute('aria-label'))),
               text: document.body.innerText.replace(/\\s+/g, ' ').slice(0, 2000) };`,
    )
    .catch((e) => ({ error: e.message }));
  return JSON.stringify(dump);
}

/**
 * Waits until exactly one enabled button named `name` (text, accessible name or RegExp) shows,
 * within the smallest element showing `near` when given, and clicks it once.
 */
export async function clickButton(session, name, { near, timeoutMs = 15000 } = {}) {
  let last;
  try {
    await until(
      async () => {
        last = await session.execute(
          `${FIND_BUTTONS}
           const [name, near] = arguments;
           const buttons = findButtons(name, near);
           if (buttons.length !== 1) return { count: buttons.length };
           buttons[0].click();
           return { clicked: true };`,
          pattern(name),
          near ?? null,
        );
        return last.clicked;
      },
      `button ${name}`,
      timeoutMs,
    );
  } catch (error) {
    throw new Error(`${error.message}${near ? ` near "${near}"` : ''} (${JSON.stringify(last)}); screen: ${await screenDump(session)}`);
  }
}

/** Waits until the screen shows `text` (a string to contain or a RegExp to match). */
export async function waitForText(session, text, timeoutMs = 15000) {
  try {
    await session.waitFor(
      `const [p] = arguments; const t = document.body.innerText.replace(/\\s+/g, ' ');
       return typeof p === 'string' ? t.includes(p) : new RegExp(p.source, p.flags).test(t);`,
      timeoutMs,
      pattern(text),
    );
  } catch (error) {
    throw new Error(`${error.message}: ${text}; screen: ${await screenDump(session)}`);
  }
}

/** Waits for a page-side condition (function body); on a time-out the screen is reported. */
export async function waitForPage(session, predicateBody, what, timeoutMs = 15000, ...args) {
  try {
    return await session.waitFor(predicateBody, timeoutMs, ...args);
  } catch {
    throw new Error(`timed out waiting for ${what}; screen: ${await screenDump(session)}`);
  }
}

/** Follows the navigation bar's entry to `path`, as an operator's click does. */
export async function openByNavigation(session, path) {
  await waitForPage(session, 'return !!document.querySelector(`nav a[href="${arguments[0]}"]`);', `the ${path} entry`, 15000, path);
  await session.execute('document.querySelector(`nav a[href="${arguments[0]}"]`).click();', path);
  await waitForPage(session, 'return location.pathname === arguments[0];', path, 15000, path);
}
