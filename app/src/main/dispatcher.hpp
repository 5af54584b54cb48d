#pragma once

// The command dispatcher and the setup hook that the host calls.

#include "platform/webview/host.hpp"

namespace velmora {

// The command-invocation hook held by the host: passes the invocation on.
bool invoke_shim(host::Invocation& invocation);

// Finds the command by its exact name and starts it as a task of its own.
// True: the name is known and the invocation is answered exactly once, by its
// task, or at once with the system's reason when no task could be started.
// False: unknown name; the invocation is left to the host to answer.
bool invoke_handler(host::Invocation& invocation);

// The setup hook: starts the start-up catalog check once, in the background.
Status spawn_startup_task(host::Application& application);

}  // namespace velmora
