// Window operations of the main window (kiosk mode).
import { invokeCommand } from '../bridge/commands';

export const setWindowDecorations = (decorated: boolean) =>
  invokeCommand<null>('window.set_decorations', { decorated }).then(() => undefined);
export const setWindowFullscreen = (fullscreen: boolean) =>
  invokeCommand<null>('window.set_fullscreen', { fullscreen }).then(() => undefined);
export const isWindowFullscreen = () => invokeCommand<boolean>('window.is_fullscreen');
export const isWindowDecorated = () => invokeCommand<boolean>('window.is_decorated');
