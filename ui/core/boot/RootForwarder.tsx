// The "/" route draws nothing: it sends the kiosk to its cockpit once configured, to the setup
// screen otherwise, and again whenever that changes while it is shown.
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useConfigStore } from '../stores/configStore';

export function RootForwarder() {
  const isConfigured = useConfigStore((s) => s.isConfigured);
  const navigate = useNavigate();

  useEffect(() => {
    navigate(isConfigured ? '/cockpit' : '/setup', { replace: true });
  }, [isConfigured, navigate]);

  return null;
}
