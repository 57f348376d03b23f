#pragma once

// The two document-start scripts of the bridge, injected in the top frame of the embedded
// origin only. The page world gets the frozen `window.kelvora`; the native message handler lives
// in an isolated script world that page scripts (and every other frame) cannot reach, and a relay
// in that world carries requests and answers across as JSON texts on the document.

namespace kelvora::platform {

inline constexpr const char* kBridgeWorld = "kelvora-bridge";
inline constexpr const char* kBridgeHandler = "kelvora";
// Where the document-start scripts run: the embedded origin's pages only.
inline constexpr const char* kEmbeddedOnly[] = {"kelvora://localhost/*", nullptr};

inline constexpr const char* kPageWorldScript = R"JS((() => {
  'use strict';
  const REQUEST = 'kelvora-bridge:request';
  const ANSWER = 'kelvora-bridge:answer';
  const pending = new Map();
  let nextId = 1;
  document.addEventListener(ANSWER, (event) => {
    if (typeof event.detail !== 'string') return;
    let message;
    try { message = JSON.parse(event.detail); } catch { return; }
    const waiter = pending.get(message.id);
    if (!waiter) return;
    pending.delete(message.id);
    const answer = message.answer || { ok: false, error: 'invalid answer' };
    if (answer.ok) waiter.resolve(answer.value); else waiter.reject(answer.error);
  });
  const invoke = (name, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    let payload;
    try {
      payload = JSON.stringify({ id, name, args: args === undefined ? {} : args });
    } catch (error) {
      reject(String((error && error.message) || error));
      return;
    }
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent(REQUEST, { detail: payload }));
  });
  Object.defineProperty(window, 'kelvora', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });

  // Links meant for another window go to the system's default application.
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try { url = new URL(link.href, document.baseURI); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    invoke('opener.open_url', { url: url.href }).catch((error) => console.error('[opener]', error));
  });
})();)JS";

inline constexpr const char* kRelayWorldScript = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.kelvora;
  document.addEventListener('kelvora-bridge:request', (event) => {
    if (typeof event.detail !== 'string') return;
    let id;
    try { id = JSON.parse(event.detail).id; } catch { return; }
    const settle = (envelope) => {
      const detail = '{"id":' + JSON.stringify(id) + ',"answer":' + envelope + '}';
      document.dispatchEvent(new CustomEvent('kelvora-bridge:answer', { detail }));
    };
    handler.postMessage(event.detail).then(
      (envelope) => settle(String(envelope)),
      (error) => settle(JSON.stringify({ ok: false, error: String((error && error.message) || error) })));
  });
})();)JS";

}  // namespace kelvora::platform
