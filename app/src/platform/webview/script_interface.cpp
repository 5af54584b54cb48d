#include "platform/webview/script_interface.hpp"

namespace velmora::host {

std::string_view script_interface_source() {
  // Runs at document start in the top frame, before any page script, called
  // by the host with the key of this load. The key stays in this closure and
  // goes out only inside the text of a message: the channel's handler is
  // reachable from every frame, and the key is what tells the page's own
  // messages apart. JSON.stringify and the channel's postMessage are taken
  // before the page can change them. Events are delivered by the host
  // calling the non-enumerable __deliver member.
  static constexpr std::string_view kSource = R"JS(function (pageKey) {
  'use strict';
  if (window.velmoraHost) return;
  if (location.protocol !== 'velmora:' || location.host !== 'app') return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.velmora;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;

  function send(message) {
    var text;
    try {
      text = stringify(message);
    } catch (err) {
      return Promise.reject(String(err && err.message !== undefined ? err.message : err));
    }
    return post(text).then(function (answer) {
      var reply = parse(answer);
      if (reply && reply.ok === true) return reply.value;
      throw reply ? reply.error : null;
    }, function (err) {
      throw err && err.message !== undefined ? err.message : err;
    });
  }

  function invoke(command, args) {
    if (args === undefined || args === null) args = {};
    return send({ key: pageKey, kind: 'invoke', command: String(command), args: args });
  }

  var listeners = new Map();
  var nextId = 1;

  function listen(event, callback) {
    if (typeof callback !== 'function')
      return Promise.reject('O ouvinte do evento precisa ser uma fun\u00e7\u00e3o.');
    var name = String(event);
    var id = nextId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, callback);
    function drop() {
      var byId = listeners.get(name);
      if (byId) byId.delete(id);
    }
    return send({ key: pageKey, kind: 'listen', event: name }).then(function () {
      return function unlisten() {
        drop();
        send({ key: pageKey, kind: 'unlisten', event: name }).catch(function () {});
      };
    }, function (err) {
      drop();
      throw err;
    });
  }

  function deliver(event, payloadText) {
    var byId = listeners.get(event);
    if (!byId || byId.size === 0) return;
    Array.from(byId.entries()).forEach(function (item) {
      var payload;
      try {
        payload = parse(payloadText);
      } catch (err) {
        return;
      }
      try {
        item[1]({ event: event, payload: payload });
      } catch (err) {
        console.error(err);
      }
    });
  }

  var api = {
    command: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen })
  };
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.defineProperty(window, 'velmoraHost', { value: Object.freeze(api) });
})JS";
  return kSource;
}

}  // namespace velmora::host
