// Last-resort display of a rendering failure: the whole page is replaced by the error and its
// stack until the page is reloaded. Inline styles only, so it shows even if the style sheet is
// the thing that broke.
import { Component, type CSSProperties, type ErrorInfo, type ReactNode } from 'react';

const pageStyle: CSSProperties = {
  boxSizing: 'border-box',
  minHeight: '100vh',
  height: '100vh',
  overflow: 'auto',
  padding: 32,
  background: '#fff',
  color: '#b00',
  fontFamily: 'system-ui, -apple-system, "Segoe UI", Roboto, Arial, sans-serif',
  userSelect: 'text',
};
const headingStyle: CSSProperties = { margin: 0, fontSize: 22 };
const messageStyle: CSSProperties = { margin: '12px 0 0', whiteSpace: 'pre-wrap', wordBreak: 'break-word' };
const stackStyle: CSSProperties = { ...messageStyle, marginTop: 8, fontSize: 12, color: '#666' };

function describe(error: unknown): { message: string; stack: string } {
  if (error instanceof Error) return { message: error.message, stack: error.stack ?? '' };
  return { message: String(error), stack: '' };
}

export function RenderErrorScreen({ error }: { error: unknown }) {
  const { message, stack } = describe(error);
  return (
    <div role="alert" style={pageStyle}>
      <h1 style={headingStyle}>Erreur de rendu</h1>
      <pre style={messageStyle}>{message}</pre>
      <pre style={stackStyle}>{stack}</pre>
    </div>
  );
}

interface State {
  failed: boolean;
  error: unknown;
}

export class RenderErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { failed: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('[ErrorBoundary]', error, info.componentStack);
  }

  render() {
    return this.state.failed ? <RenderErrorScreen error={this.state.error} /> : this.props.children;
  }
}
