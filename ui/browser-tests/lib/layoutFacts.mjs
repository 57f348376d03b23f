// Layout facts read in a page of the browser test suite (see layout.test.mjs).

/**
 * Layout facts read in the page. Boxes are what shows of an element: its box cut by every
 * ancestor that clips (a scroll area) and by the window. While a dialog is open only its
 * controls count, the rest being under the backdrop.
 */
export function readLayout({ names, panels }) {
  const CONTROLS = 'button, input:not([type="hidden"]), select, textarea, a[href], [role="tab"]';
  const clip = (box, other) => ({
    left: Math.max(box.left, other.left),
    top: Math.max(box.top, other.top),
    right: Math.min(box.right, other.right),
    bottom: Math.min(box.bottom, other.bottom),
  });
  const area = (box) => Math.max(0, box.right - box.left) * Math.max(0, box.bottom - box.top);
  function shown(element) {
    const style = getComputedStyle(element);
    if (style.visibility === 'hidden' || style.display === 'none' || element.getClientRects().length === 0) return null;
    let box = element.getBoundingClientRect();
    box = clip(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
    for (let up = element.parentElement; up; up = up.parentElement) {
      const { overflowX, overflowY } = getComputedStyle(up);
      if (overflowX !== 'visible' || overflowY !== 'visible') box = clip(box, up.getBoundingClientRect());
    }
    return area(box) > 0 ? box : null;
  }
  const label = (element) =>
    `${element.tagName.toLowerCase()} "${(element.getAttribute('aria-label') || element.textContent || element.getAttribute('placeholder') || '').trim().slice(0, 40)}"`;

  const dialog = document.querySelector('[role="dialog"]');
  const toaster = document.querySelector('[data-sonner-toaster]');
  const controls = [...(dialog ?? document).querySelectorAll(CONTROLS)]
    .filter((element) => !toaster?.contains(element))
    .map((element) => ({ element, box: shown(element) }))
    .filter(({ box }) => box !== null);

  const overlaps = [];
  for (const [i, a] of controls.entries()) {
    for (const b of controls.slice(i + 1)) {
      if (a.element.contains(b.element) || b.element.contains(a.element)) continue;
      if (area(clip(a.box, b.box)) > 4) overlaps.push(`${label(a.element)} × ${label(b.element)}`);
    }
  }

  // Texts holding a name: the element that holds the text itself, wherever it is on screen.
  const cutNames = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const name = names.find((candidate) => node.data.includes(candidate));
    const holder = node.parentElement;
    if (!name || !holder || !shown(holder)) continue;
    const style = getComputedStyle(holder);
    if (style.textOverflow === 'ellipsis' || holder.scrollWidth > holder.clientWidth + 1) cutNames.push(`${name} in ${label(holder)}`);
  }

  // Headings whose text takes more than one line (those for screen readers only aside).
  const lineTops = (element) => {
    const tops = [];
    const texts = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    for (let node = texts.nextNode(); node; node = texts.nextNode()) {
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) if (rect.width > 0 && !tops.some((top) => Math.abs(top - rect.top) < 2)) tops.push(rect.top);
    }
    return tops.length;
  };
  const wrappedHeadings = [...document.querySelectorAll('h1, h2, h3')]
    .filter((heading) => shown(heading) && heading.getBoundingClientRect().width > 1 && lineTops(heading) > 1)
    .map(label);

  const phones = [...document.querySelectorAll('[data-testid="renter-phone"]')].filter(shown).map((phone) => {
    const card = phone.closest('[data-testid="selected-renter"], button') ?? document.body;
    return { lines: phone.getClientRects().length, inside: phone.getBoundingClientRect().right <= card.getBoundingClientRect().right };
  });

  // A placeholder is measured as a line of text in its own font, beside the field's text room.
  const ruler = document.body.appendChild(document.createElement('span'));
  ruler.style.cssText = 'position: fixed; visibility: hidden; white-space: pre';
  const cutPlaceholders = [...document.querySelectorAll('input[placeholder]')]
    .filter((input) => input.value === '' && shown(input))
    .filter((input) => {
      const style = getComputedStyle(input);
      const font = getComputedStyle(input, '::placeholder');
      for (const property of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'letterSpacing']) ruler.style[property] = font[property];
      ruler.textContent = input.placeholder;
      const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      return ruler.getBoundingClientRect().width > room;
    })
    .map((input) => input.placeholder);
  ruler.remove();

  // Scroll areas that push their content sideways, and scroll areas under a dialog that would draw
  // a scrollbar across it (this Chromium hides scrollbars; the kiosk's web view does not).
  const scrollAreas = [...document.querySelectorAll('#root *')].filter((element) => {
    const { overflowX, overflowY } = getComputedStyle(element);
    return [overflowX, overflowY].some((value) => value === 'auto' || value === 'scroll');
  });
  const sideways = scrollAreas.filter((element) => shown(element) && element.scrollWidth > element.clientWidth + 1).map(label);
  const scrollbarsUnderDialog = dialog
    ? scrollAreas
        .filter((element) => shown(element) && element.scrollHeight > element.clientHeight && !element.closest('[data-layer]'))
        .filter((element) => getComputedStyle(element).scrollbarWidth !== 'none')
        .map(label)
    : [];

  const panelHeights = Object.fromEntries(
    Object.entries(panels).map(([name, selector]) => [name, Math.round(document.querySelector(selector)?.getBoundingClientRect().height ?? -1)]),
  );

  const toasts = [...document.querySelectorAll('[data-sonner-toast]')].map(shown).filter(Boolean);
  const underToasts = controls.filter(({ box }) => toasts.some((toast) => area(clip(toast, box)) > 0)).map(({ element }) => label(element));

  return {
    overlaps,
    cutNames,
    phones,
    cutPlaceholders,
    wrappedHeadings,
    sideways,
    scrollbarsUnderDialog,
    panelHeights,
    toastCount: toasts.length,
    underToasts,
    dialogShown: dialog ? dialog.getBoundingClientRect().bottom <= innerHeight && dialog.getBoundingClientRect().top >= 0 : null,
  };
}

/** How many of the matched elements show whole inside the element that scrolls them. */
export function wholeInside(page, scroller, items) {
  return page.evaluate(
    ({ scroller, items }) => {
      const area = document.querySelector(scroller).getBoundingClientRect();
      return [...document.querySelectorAll(items)].filter((item) => {
        const box = item.getBoundingClientRect();
        return box.height > 0 && box.top >= area.top - 1 && box.bottom <= area.bottom + 1;
      }).length;
    },
    { scroller, items },
  );
}
