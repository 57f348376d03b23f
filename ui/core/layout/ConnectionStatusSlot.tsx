// Bottom-left place of the connection status indicator, floating above every screen. The
// indicator (with the reachability probe and queue replay it drives) comes with the offline queue.
export function ConnectionStatusSlot() {
  return <div data-slot="connection-status" className="pointer-events-none absolute bottom-3 left-4 z-40 *:pointer-events-auto" />;
}
