// The resources of the application shell (the main menu and its keys),
// registered explicitly at start-up.
#pragma once

void RegisterShellResources();
