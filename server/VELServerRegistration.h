#pragma once

namespace velora {

// Adds the classes that travel in remote messages (requests and responses) to
// the class registry, in their fixed order. Called once at start-up, after the
// foundation's own registration.
void RegisterVELRemoteClasses();

} // namespace velora
