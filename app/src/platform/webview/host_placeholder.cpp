// Replaced by the WebKitGTK host.
