// Stand-in page logic: shows the launcher's update state and the events that
// arrive, enough to see the command channel and the events at work.
(function () {
  'use strict';

  var stateBox = document.getElementById('launcher-state');
  var errorBox = document.getElementById('launcher-error');
  var eventList = document.getElementById('events');

  function showEvent(name, payload) {
    var item = document.createElement('li');
    item.textContent = name + ': ' + JSON.stringify(payload === undefined ? null : payload);
    eventList.appendChild(item);
  }

  window.velmora.onChange(function (payload) { showEvent('catalog-changed', payload); });
  window.velmora.onUpdateStatus(function (payload) { showEvent('update-status', payload); });

  window.velmora.launcherUpdateState().then(function (state) {
    stateBox.textContent = JSON.stringify(state);
  }, function (err) {
    errorBox.hidden = false;
    errorBox.textContent = typeof err === 'string' ? err : String(err && err.message ? err.message : err);
  });
})();
