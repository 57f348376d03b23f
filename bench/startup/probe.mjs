// The measuring script added to the built UI's <head>, the same for both contenders. It reports
// "BENCH <event> <value>" on the console (the kiosk prints console lines on its standard output)
// and, on an http: page, as a POST to /__bench/<event>/<value> (Chromium's console is not read).
//
// Events:
//   first-paint <epoch ms>    the first contentful paint;
//   cockpit-data <epoch ms>   the first frame with a visible card of the open-rentals column,
//                             i.e. the cockpit showing the server's data;
//   scan <ms>                 a scan's Enter key-down → the frame showing its new cart row. The
//                             probe then removes the row (its remove button, as a user would) and
//                             reports once the cart is empty again, ready for the next scan.
//   scan-late <ms>            sent just before each scan: how long after its key-down (the
//                             event's time stamp) the page got to handle the Enter, i.e. the
//                             keys still queued when the scanner had finished;
//   scan-span <ms>            the burst's first key-down → its Enter, by the events' time stamps.
//
// "The frame showing it": the first task after the animation frame in which the change was in
// the document, i.e. after that frame's rendering update.
export const PROBE = `<script>(function(){
  var http = location.protocol === 'http:';
  function send(name, value){
    console.log('BENCH ' + name + ' ' + value);
    if (http) fetch('/__bench/' + name + '/' + value, { method: 'POST', keepalive: true }).catch(function(){});
  }
  function epoch(t){ return (performance.timeOrigin + t).toFixed(1); }
  function afterFrame(cb){ requestAnimationFrame(function(){ setTimeout(function(){ cb(performance.now()); }, 0); }); }
  try {
    new PerformanceObserver(function(list){
      list.getEntries().forEach(function(e){ if (e.name === 'first-contentful-paint') send('first-paint', epoch(e.startTime)); });
    }).observe({ type: 'paint', buffered: true });
  } catch (e) {}

  var dataShown = false, enterAt = null, rowMs = null, firstKeyAt = null, enterLate = null;
  function visible(el){ return el.getClientRects().length > 0; }
  function cart(){
    var s = document.querySelectorAll('section[aria-label^="Panier ("]');
    return s.length ? s[0] : null;
  }
  function check(){
    if (!dataShown) {
      var cards = document.querySelectorAll('[data-rental-id]');
      for (var i = 0; i < cards.length; i++) if (visible(cards[i])) {
        dataShown = true;
        afterFrame(function(t){ send('cockpit-data', epoch(t)); });
        break;
      }
    }
    var c = cart();
    var rows = c ? c.querySelectorAll('li').length : 0;
    if (enterAt !== null && rowMs === null && rows > 0) {
      var at = enterAt;
      rowMs = -1;
      afterFrame(function(t){
        rowMs = t - at;
        var remove = cart() && cart().querySelector('button[aria-label^="Retirer "]');
        if (remove) remove.click();
      });
    } else if (rowMs !== null && rowMs >= 0 && rows === 0) {
      send('scan-late', enterLate.toFixed(1));
      send('scan-span', (enterAt - firstKeyAt).toFixed(1));
      send('scan', rowMs.toFixed(1));
      enterAt = null;
      rowMs = null;
      firstKeyAt = null;
    }
  }
  window.addEventListener('keydown', function(e){
    if (rowMs !== null) return;
    var now = performance.now();
    var at = e.timeStamp > 0 && e.timeStamp <= now ? e.timeStamp : now;
    if (firstKeyAt === null) firstKeyAt = at;
    if (e.key !== 'Enter') return;
    enterAt = at;
    enterLate = now - at;
  }, true);
  new MutationObserver(check).observe(document, { childList: true, subtree: true });
})();</script>`;
