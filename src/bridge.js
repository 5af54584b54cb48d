// The page's one road to the back end: window.velmora, one method per
// command and one subscription method per event.
(function () {
  'use strict';

  var listeners = {};
  var attachedEvents = {};

  function getInvoke() {
    var host = window.velmoraHost;
    if (host && host.command && typeof host.command.invoke === 'function') return host.command.invoke;
    if (host && typeof host.invoke === 'function') return host.invoke;
    if (typeof window.velmoraInvoke === 'function') return window.velmoraInvoke;
    return null;
  }

  function callInvoke(cmd, args) {
    var payload = args || {};
    var invoke = getInvoke();
    if (invoke) return invoke(cmd, payload);
    return new Promise(function (resolve, reject) {
      var ticks = 0;
      var timer = setInterval(function () {
        ticks += 1;
        var later = getInvoke();
        if (later) {
          clearInterval(timer);
          later(cmd, payload).then(resolve, reject);
        } else if (ticks > 50) {
          clearInterval(timer);
          console.error('[velmora] interface do launcher indispon\u00edvel para o comando ' + cmd);
          reject(new Error('A interface do launcher n\u00e3o est\u00e1 dispon\u00edvel.'));
        }
      }, 50);
    });
  }

  function emit(event, payload) {
    (listeners[event] || []).forEach(function (fn) {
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
    attachedEvents[event] = true;
    host.event.listen(event, function (e) { emit(event, e.payload); });
  }

  function on(event, fn) {
    (listeners[event] = listeners[event] || []).push(fn);
    tryAttachEvent(event);
  }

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

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', setupAllEvents);
  } else {
    setupAllEvents();
  }
  console.info('API window.velmora inicializada com sucesso.');
})();
