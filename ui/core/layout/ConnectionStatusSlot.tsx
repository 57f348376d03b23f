// Bottom-left place of the connection status indicator, floating above every screen. The
// indicator drives the reachability probe and the queue replay.
import { ConnectionStatusIndicator } from '../../offline/components/ConnectionStatusIndicator';

export function ConnectionStatusSlot() {
  return (
    <div data-slot="connection-status" className="pointer-events-none absolute bottom-3 left-4 z-40 *:pointer-events-auto">
      <ConnectionStatusIndicator />
    </div>
  );
}
