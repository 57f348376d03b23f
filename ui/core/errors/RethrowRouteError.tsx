// The router catches failures of its routes itself; handing them on lets the render error screen
// show them like every other rendering failure.
import { useRouteError } from 'react-router';

export function RethrowRouteError(): never {
  throw useRouteError();
}
