// Stand-ins for the cockpit's services in unit tests: the scanner can be fed codes, tones and
// queued writes are recorded, the print dialogs show what they would print.
import { act, type ReactNode } from 'react';
import { vi } from 'vitest';
import type { PendingWrite } from '../../core/lib/writeSummary';
import { ScannerPortProvider, type ScannerPort } from '../../core/scanning/scannerPort';
import { CockpitServicesProvider, type CockpitServices, type LabelDialogsProps } from '../services';

function FakeLabelDialogs({ dialog, target, onClose }: LabelDialogsProps) {
  if (dialog === null) return null;
  return (
    <div role="dialog" aria-label={`label dialog ${dialog}`}>
      {dialog === 'print-label' && target && <p data-testid="label-target">{JSON.stringify(target)}</p>}
      <button type="button" onClick={onClose}>
        close label dialog
      </button>
    </div>
  );
}

/** As the real queue's list: the same array while nothing waits, not a new one at every drawing. */
const NOTHING_WAITS: PendingWrite[] = [];

export function fakeCockpitServices() {
  let onScan: ((code: string) => void) | null = null;
  const services = {
    useScanner: vi.fn((options: { onScan: (code: string) => void }) => {
      onScan = options.onScan;
    }),
    tones: { success: vi.fn(), error: vi.fn(), itemAdded: vi.fn() },
    recordScan: vi.fn(),
    enqueue: vi.fn(async () => true),
    usePendingWrites: vi.fn((): PendingWrite[] => NOTHING_WAITS),
    LabelDialogs: FakeLabelDialogs,
  } satisfies CockpitServices & ScannerPort;
  return {
    services,
    /** Delivers a code as the scanner would, and lets its dispatch run to its end. */
    async scan(code: string) {
      if (!onScan) throw new Error('the scanner is not bound');
      const deliver = onScan;
      await act(async () => deliver(code));
    },
    wrap(children: ReactNode) {
      return (
        <ScannerPortProvider value={services}>
          <CockpitServicesProvider value={services}>{children}</CockpitServicesProvider>
        </ScannerPortProvider>
      );
    },
  };
}
