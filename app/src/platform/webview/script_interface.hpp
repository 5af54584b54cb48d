#pragma once

// The host's global script interface: the script that places
// window.velmoraHost on the page before any page script runs, and the names
// that the host and that script share.

#include <string_view>

namespace velmora::host {

// The page's message channel (window.webkit.messageHandlers.<name>).
inline constexpr const char* kMessageHandlerName = "velmora";
// The private origin under which the embedded assets are served.
inline constexpr std::string_view kAssetScheme = "velmora";
inline constexpr std::string_view kAssetOrigin = "velmora://app";

// window.velmoraHost = {
//   command: { invoke(command, args = {}) -> Promise<result> }   rejects with the
//          command's error value itself (for this launcher a plain text);
//   event: { listen(event, callback) -> Promise<unlisten()> }  callback gets
//          { event, payload }.
// }
// Every message is JSON text: {"key":…,"kind":"invoke","command":…,"args":{…}}
// or {"key":…,"kind":"listen"|"unlisten","event":…}, where "key" is the key of
// the page's load (host_core.hpp, PageKeys). The host replies with the JSON
// text {"ok":true,"value":…} or {"ok":false,"error":…}; the script unwraps
// it, so the page's promise settles with exactly the back end's JSON value.
//
// The source is a function expression of the key; the host calls it with the
// key of each load (page_script in host_core.hpp).
std::string_view script_interface_source();

}  // namespace velmora::host
