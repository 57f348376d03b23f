import { afterEach, describe, expect, it, vi } from 'vitest';
import { printHtml, printLabelSilent } from './printing';

vi.mock('./renderLabelPng', () => ({
  renderLabelPng: vi.fn(async () => 'data:image/png;base64,AAAA'),
}));

function installShell(answer: (name: string, args: Record<string, unknown>) => unknown) {
  const calls: [string, Record<string, unknown>][] = [];
  window.kelvora = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      return answer(name, args);
    },
  };
  return calls;
}

afterEach(() => {
  delete window.kelvora;
  vi.useRealTimers();
});

const LABELS = '<div class="label">A</div><style>.label{}</style>\n<div class="label">B</div><style>.label{}</style>';

describe('printHtml', () => {
  it('hands the HTML to the shell inside the shell', async () => {
    const calls = installShell(() => '/tmp/kelvora-labels/label.html');
    await printHtml(LABELS);
    expect(calls).toEqual([['print_label_html', { html: LABELS }]]);
  });

  it('passes the shell\'s error text on', async () => {
    installShell(() => {
      throw 'Permission denied (os error 13)';
    });
    await expect(printHtml(LABELS)).rejects.toBe('Permission denied (os error 13)');
  });

  it('prints through the page outside the shell and tidies up afterwards', async () => {
    vi.useFakeTimers();
    document.body.insertAdjacentHTML('beforeend', '<div id="kelvora-print-container">stale</div>');
    let seenAtPrint: { labels: string[]; styles: number; printCss: string } | null = null;
    const print = vi.spyOn(window, 'print').mockImplementation(() => {
      const container = document.getElementById('kelvora-print-container')!;
      seenAtPrint = {
        labels: Array.from(container.querySelectorAll('.label')).map((el) => el.textContent!),
        styles: container.querySelectorAll('style').length,
        printCss: document.getElementById('kelvora-print-style')!.textContent!,
      };
    });

    let done = false;
    const printing = printHtml(LABELS).then(() => (done = true));
    expect(document.querySelectorAll('#kelvora-print-container')).toHaveLength(1);
    expect(document.getElementById('kelvora-print-container')!.style.display).toBe('none');
    await vi.advanceTimersByTimeAsync(199);
    expect(print).not.toHaveBeenCalled();
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await printing;

    expect(print).toHaveBeenCalledTimes(1);
    expect(seenAtPrint).toEqual({
      labels: ['A', 'B'],
      styles: 2,
      printCss: expect.stringMatching(
        /^@media print \{ body > \*:not\(#kelvora-print-container\) \{ display: none !important; \} #kelvora-print-container \{ display: block !important; \} \}$/,
      ),
    });
    expect(document.getElementById('kelvora-print-container')).toBeNull();
    expect(document.getElementById('kelvora-print-style')).toBeNull();
  });
});

describe('printLabelSilent', () => {
  it('sends the rendered PNG with the label size, printer and copies', async () => {
    const calls = installShell(() => null);
    await printLabelSilent({
      qrDataUrl: 'data:image/png;base64,QR',
      name: 'Perceuse',
      code: '',
      widthMm: 62,
      heightMm: 100,
      labelType: 'item',
      printerName: 'TestQL',
      copies: 3,
    });
    expect(calls).toEqual([
      [
        'print_label_silent',
        { labelPngBase64: 'data:image/png;base64,AAAA', widthMm: 62, heightMm: 100, printerName: 'TestQL', copies: 3 },
      ],
    ]);
  });
});
