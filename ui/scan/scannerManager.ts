// The one scanner service of the application: holds the adapter for the configured scanner type
// and forwards the screens' calls to it. Only the keyboard-emulating USB scanner has an adapter.
import { KeyboardScannerAdapter, type ScanCallback, type ScannerConfig } from './keyboardScannerAdapter';

export const ScannerType = {
  USB_HID: 'usb_hid',
  SERIAL: 'serial',
  BLUETOOTH: 'bluetooth',
} as const;

export type ScannerType = (typeof ScannerType)[keyof typeof ScannerType];

export class ScannerManager {
  private adapter: KeyboardScannerAdapter | null = null;
  private currentType: ScannerType = ScannerType.USB_HID;

  /**
   * Switches to the adapter of `type`. The current adapter is stopped first; when the type has no
   * adapter the call fails and the manager keeps its (stopped) adapter and type.
   */
  initialize(type: ScannerType = ScannerType.USB_HID): void {
    this.adapter?.stop();
    this.adapter = createAdapter(type);
    this.currentType = type;
  }

  onScan(callback: ScanCallback): void {
    this.ensureAdapter().onScan(callback);
  }

  start(): void {
    this.ensureAdapter().start();
  }

  stop(): void {
    this.adapter?.stop();
  }

  configure(config: Partial<ScannerConfig>): void {
    this.ensureAdapter().configure(config);
  }

  getConfig(): ScannerConfig | null {
    return this.adapter ? this.adapter.getConfig() : null;
  }

  getCurrentType(): ScannerType {
    return this.currentType;
  }

  private ensureAdapter(): KeyboardScannerAdapter {
    if (!this.adapter) this.adapter = new KeyboardScannerAdapter();
    return this.adapter;
  }
}

function createAdapter(type: ScannerType): KeyboardScannerAdapter {
  switch (type) {
    case ScannerType.USB_HID:
      return new KeyboardScannerAdapter();
    case ScannerType.SERIAL:
      throw new Error('Serial scanner not yet implemented');
    case ScannerType.BLUETOOTH:
      throw new Error('Bluetooth scanner not yet implemented');
    default:
      // A stored value may name a type this build does not know.
      throw new Error(`Unknown scanner type: ${String(type)}`);
  }
}

export const scannerManager = new ScannerManager();
