// Which print dialog is open, for screens that offer label printing (print buttons, the toast
// after a scan): they call `openLabelPrint(target)` or `openBatchPrint()`, and one mounted
// <LabelPrintDialogs /> shows the dialog. Whether printing is offered at all (the setting
// `printEnabled`) is the calling screen's decision.
import { create } from 'zustand';
import type { LabelTarget } from './labelTarget';

interface LabelPrintState {
  /** The single-label dialog's target; kept while it closes so its title does not change. */
  target: LabelTarget | null;
  singleOpen: boolean;
  batchOpen: boolean;
}

export const useLabelPrintStore = create<LabelPrintState>()(() => ({
  target: null,
  singleOpen: false,
  batchOpen: false,
}));

export function openLabelPrint(target: LabelTarget): void {
  useLabelPrintStore.setState({ target, singleOpen: true, batchOpen: false });
}

export function openBatchPrint(): void {
  useLabelPrintStore.setState({ singleOpen: false, batchOpen: true });
}

export function closeLabelPrint(): void {
  useLabelPrintStore.setState({ singleOpen: false, batchOpen: false });
}
