#pragma once

namespace sondrel {

// The first thing the program does, before any Qt object exists: a process of an ordinary
// user that starts with a capability (an older install gave the program itself
// `cap_net_raw+ep`) drops every one, and says once on stderr that the right belongs on the
// installed helpers, naming them. Programs started later may still gain the rights of their
// own files, so the helpers keep theirs. False when the capabilities could not be dropped
// (said on stderr): the program must not go on.
bool DropStartupCapabilities();

}  // namespace sondrel
