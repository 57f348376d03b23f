// On-screen preview of a label's HTML. The label is shown inside a shadow root so that its own
// style rules (which reset every element's margins and padding) stay inside the preview and do
// not restyle the kiosk page around it.
import { useEffect, useRef } from 'react';

/** `description` names the picture for assistive technology, which reads it as one image. */
export function LabelPreview({ html, description }: { html: string; description: string }) {
  const hostRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const root = host.shadowRoot ?? host.attachShadow({ mode: 'open' });
    root.replaceChildren();
    const parsed = new DOMParser().parseFromString(html, 'text/html');
    for (const node of Array.from(parsed.body.childNodes)) root.appendChild(document.importNode(node, true));
    for (const node of Array.from(parsed.head.querySelectorAll('style'))) root.appendChild(document.importNode(node, true));
  }, [html]);

  return (
    <div
      ref={hostRef}
      data-testid="label-preview"
      role="img"
      aria-label={description}
      className="flex max-h-[160px] w-full items-center justify-center overflow-hidden rounded-md border bg-white p-2"
    />
  );
}
