// The single-label and batch print dialogs, opened by the screen that owns which one shows.
import { memo } from 'react';
import type { LabelTarget } from '../../core/lib/labelTarget';
import { BatchPrintDialog } from './BatchPrintDialog';
import { PrintLabelDialog } from './PrintLabelDialog';

export type LabelDialog = 'print-label' | 'batch-print' | null;

export interface LabelPrintDialogsProps {
  dialog: LabelDialog;
  /** The single label's target; the screen keeps it while the dialog closes, so its title stays. */
  target: LabelTarget | null;
  onClose: () => void;
}

// Memoised: closed, it is drawn again only when a dialog opens.
export const LabelPrintDialogs = memo(function LabelPrintDialogs({ dialog, target, onClose }: LabelPrintDialogsProps) {
  const closeWhenShut = (open: boolean) => {
    if (!open) onClose();
  };
  return (
    <>
      <PrintLabelDialog open={dialog === 'print-label'} item={target} onOpenChange={closeWhenShut} />
      <BatchPrintDialog open={dialog === 'batch-print'} onOpenChange={closeWhenShut} />
    </>
  );
});
