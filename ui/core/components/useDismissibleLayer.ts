// Dialogs and drawers drawn over a screen. Escape closes the one on top, wherever the focus is: a
// button that gets disabled while it has the focus (a print under way, a card being resolved)
// leaves the focus on the page's body, and the key must still reach the layer. Handled while the
// key goes down towards its target, Escape then goes no further, so window-wide keys (the PIN
// gate's, the scanner's) do not see it.
//
// While a layer is open the page is marked with `data-layer-open`: the screen's scroll areas then
// draw no scrollbar, which the kiosk's web view would otherwise paint across the layer.
import { useEffect, useRef, type RefObject } from 'react';

interface Layer {
  close: () => void;
  /** Set for a layer that hears Escape only from inside itself. */
  inside?: RefObject<HTMLElement | null>;
}

const layers: Layer[] = [];
export const LAYER_OPEN_ATTRIBUTE = 'data-layer-open';

function handleKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape') return;
  const top = layers[layers.length - 1];
  if (!top) return;
  if (top.inside && !(event.target instanceof Node && top.inside.current?.contains(event.target))) return;
  event.preventDefault();
  event.stopPropagation();
  top.close();
}

function add(layer: Layer) {
  layers.push(layer);
  if (layers.length > 1) return;
  window.addEventListener('keydown', handleKeyDown, true);
  document.documentElement.setAttribute(LAYER_OPEN_ATTRIBUTE, '');
}

function remove(layer: Layer) {
  const index = layers.indexOf(layer);
  if (index >= 0) layers.splice(index, 1);
  if (layers.length > 0) return;
  window.removeEventListener('keydown', handleKeyDown, true);
  document.documentElement.removeAttribute(LAYER_OPEN_ATTRIBUTE);
}

export interface DismissibleLayerOptions {
  open: boolean;
  onClose: () => void;
  /** Escape counts only when it is pressed inside this element. */
  inside?: RefObject<HTMLElement | null>;
}

/** Makes an open layer the one Escape closes, until it closes or a newer layer opens over it. */
export function useDismissibleLayer({ open, onClose, inside }: DismissibleLayerOptions) {
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  useEffect(() => {
    if (!open) return;
    const layer: Layer = { close: () => latestClose.current(), inside };
    add(layer);
    return () => remove(layer);
  }, [open, inside]);
}
