#pragma once

namespace velora {

// Adds every class of the timetable model to the data class registry under its
// public name, key classes first, so that readers can create them. Called once
// at start-up, after the data object framework's own registration.
void RegisterVELModelClasses();

} // namespace velora
