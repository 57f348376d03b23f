// Widths of a label's name as this page draws it, from a 2D canvas of its own, so that the HTML
// label can set the name in lines before it is laid out. None where the page has no canvas to
// draw on (the unit tests' document): the label's name then wraps by itself.
import { NAME_FONTS, type MeasureName } from './labelLayout';

let context: OffscreenCanvasRenderingContext2D | null | undefined;

/** The name's width in CSS pixels, for a size in points. */
export function pageNameMeasure(): MeasureName | null {
  if (context === undefined) context = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('2d');
  const ctx = context;
  if (!ctx) return null;
  return (text, pt) => {
    ctx.font = `bold ${pt}pt ${NAME_FONTS}`;
    return ctx.measureText(text).width;
  };
}
