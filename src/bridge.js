// The page's one road to the back end: window.velmora, one method per
// command and one subscription method per event. The page logic never
// touches the host's own interface object; only this script does.
(function () {
  'use strict';

  var LOG_PREFIX = '[velmora]';
  var WAIT_TICK_MS = 50;
  // The tick on which a call stops waiting for the host (about 2.55 s).
  var LAST_WAIT_TICK = 51;

  // event name -> callbacks in registration order; never shortened.
  var listeners = {};
  // event name -> true once subscribed with the host; never reset.
  var attachedEvents = {};

  // Looked up afresh on every call: the host's interface may appear after
  // this script has run, and older hosts put the function elsewhere.
  function getInvoke() {
    var host = window.velmoraHost;
    if (host && host.command && typeof host.command.invoke === 'function') return host.command.invoke;
    if (host && typeof host.invoke === 'function') return host.invoke;
    if (typeof window.velmoraInvoke === 'function') return window.velmoraInvoke;
    return null;
  }

  // Settles `resolve`/`reject` with the outcome of one invocation, also when
  // the invoke function throws or hands back a plain value.
  function settleWith(invoke, cmd, args, resolve, reject) {
    var outcome;
    try {
      outcome = invoke(cmd, args);
    } catch (err) {
      reject(err);
      return;
    }
    Promise.resolve(outcome).then(resolve, reject);
  }

  function callInvoke(cmd, args) {
    var payload = args === undefined || args === null ? {} : args;
    var invoke = getInvoke();
    if (invoke) {
      // The host's own promise, unchanged, so that its rejection value (a
      // plain text for this back end) reaches the page as it was sent.
      var result;
      try {
        result = invoke(cmd, payload);
      } catch (err) {
        return Promise.reject(err);
      }
      return result && typeof result.then === 'function' ? result : Promise.resolve(result);
    }
    return new Promise(function (resolve, reject) {
      var ticks = 0;
      var timer = setInterval(function () {
        ticks += 1;
        var later = getInvoke();
        if (later) {
          clearInterval(timer);
          settleWith(later, cmd, payload, resolve, reject);
        } else if (ticks >= LAST_WAIT_TICK) {
          clearInterval(timer);
          console.error(LOG_PREFIX + ' A interface do launcher n\u00e3o apareceu; o comando "' + cmd +
                        '" n\u00e3o foi enviado.');
          reject(new Error('O launcher n\u00e3o est\u00e1 dispon\u00edvel no momento. Reabra o launcher.'));
        }
      }, WAIT_TICK_MS);
    });
  }

  // One callback that throws must not keep the others from the payload.
  function emit(event, payload) {
    var callbacks = listeners[event];
    if (!callbacks) return;
    callbacks.forEach(function (fn) {
      try {
        fn(payload);
      } catch (err) {
        console.error('Erro no listener do evento ' + event + ':', err);
      }
    });
  }

  function tryAttachEvent(event) {
    if (attachedEvents[event]) return;
    var host = window.velmoraHost;
    if (!host || !host.event || typeof host.event.listen !== 'function') return;
    // Marked before subscribing, so that a callback registered while the
    // subscription is on its way does not subscribe a second time.
    attachedEvents[event] = true;
    host.event.listen(event, function (message) {
      emit(event, message ? message.payload : undefined);
    });
  }

  function on(event, fn) {
    (listeners[event] = listeners[event] || []).push(fn);
    tryAttachEvent(event);
  }

  // Catches up on the events whose first registration found no host yet.
  function setupAllEvents() {
    ['catalog-changed', 'download-progress', 'updates-checked', 'update-status'].forEach(tryAttachEvent);
  }

  window.velmora = {
    catalog: function () { return callInvoke('catalog', {}); },
    play: function (id) { return callInvoke('play', { id: id }); },
    downloadGuide: function () { return callInvoke('download_guide', {}); },
    help: function () { return callInvoke('help', {}); },
    check: function () { return callInvoke('check_updates', {}); },
    install: function (id) { return callInvoke('install_game', { id: id }); },
    updateLauncher: function () { return callInvoke('update_launcher', {}); },
    launcherUpdateState: function () { return callInvoke('launcher_update_state', {}); },
    getStreamer: function () { return callInvoke('get_streamer', {}); },
    setStreamer: function (user) { return callInvoke('set_streamer', { user: user }); },
    gameStorage: function (id) { return callInvoke('game_storage', { id: id }); },
    cleanCache: function () { return callInvoke('clean_cache', {}); },
    uninstall: function (id) { return callInvoke('uninstall_game', { id: id }); },
    onProgress: function (fn) { on('download-progress', fn); },
    onUpdates: function (fn) { on('updates-checked', fn); },
    onUpdateStatus: function (fn) { on('update-status', fn); },
    onChange: function (fn) { on('catalog-changed', fn); }
  };

  // The script tag stands at the end of the body, so the document is
  // normally still being parsed here.
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setupAllEvents);
  } else {
    setupAllEvents();
  }

  console.info('API window.velmora inicializada com sucesso.');
})();
