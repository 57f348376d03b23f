// The two ways a label leaves the kiosk: HTML through a print dialog, or a PNG straight to a
// named printer through the shell's print tool.
import { invokeCommand, isInShell } from '../../core/bridge/commands';
import { renderLabelPng } from './renderLabelPng';
import type { SilentLabelInput } from './labelLayout';

export const PRINT_CONTAINER_ID = 'kelvora-print-container';
export const PRINT_STYLE_ID = 'kelvora-print-style';
const PRINT_DIALOG_DELAY_MS = 200;

/**
 * Hands the HTML of one or more labels to a print dialog: inside the shell the default browser
 * prints a page made of it; in a plain browser this page prints them, hiding everything else.
 */
export async function printHtml(html: string): Promise<void> {
  if (isInShell()) {
    await invokeCommand('print_label_html', { html });
    return;
  }

  document.getElementById(PRINT_CONTAINER_ID)?.remove();
  document.getElementById(PRINT_STYLE_ID)?.remove();

  const style = document.createElement('style');
  style.id = PRINT_STYLE_ID;
  style.textContent =
    `@media print { body > *:not(#${PRINT_CONTAINER_ID}) { display: none !important; } ` +
    `#${PRINT_CONTAINER_ID} { display: block !important; } }`;
  document.head.appendChild(style);

  const container = document.createElement('div');
  container.id = PRINT_CONTAINER_ID;
  container.style.display = 'none';
  const parsed = new DOMParser().parseFromString(html, 'text/html');
  for (const node of Array.from(parsed.body.childNodes)) container.appendChild(document.importNode(node, true));
  for (const node of Array.from(parsed.head.querySelectorAll('style'))) container.appendChild(document.importNode(node, true));
  document.body.appendChild(container);

  await new Promise<void>((resolve) => {
    setTimeout(() => {
      try {
        window.print();
      } finally {
        container.remove();
        style.remove();
        resolve();
      }
    }, PRINT_DIALOG_DELAY_MS);
  });
}

/** Renders the label as a PNG and has the shell print it on `printerName`, `copies` times. */
export async function printLabelSilent(input: SilentLabelInput): Promise<void> {
  const labelPngBase64 = await renderLabelPng(input);
  await invokeCommand('print_label_silent', {
    labelPngBase64,
    widthMm: input.widthMm,
    heightMm: input.heightMm,
    printerName: input.printerName,
    copies: input.copies,
  });
}
