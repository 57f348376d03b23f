// Mount once (in a screen that offers printing); shows whichever print dialog is opened through
// `openLabelPrint` or `openBatchPrint`.
import { useLabelPrintStore } from '../labelPrintStore';
import { BatchPrintDialog } from './BatchPrintDialog';
import { PrintLabelDialog } from './PrintLabelDialog';

export function LabelPrintDialogs() {
  const target = useLabelPrintStore((s) => s.target);
  const singleOpen = useLabelPrintStore((s) => s.singleOpen);
  const batchOpen = useLabelPrintStore((s) => s.batchOpen);
  return (
    <>
      <PrintLabelDialog
        open={singleOpen}
        item={target}
        onOpenChange={(open) => useLabelPrintStore.setState({ singleOpen: open })}
      />
      <BatchPrintDialog open={batchOpen} onOpenChange={(open) => useLabelPrintStore.setState({ batchOpen: open })} />
    </>
  );
}
