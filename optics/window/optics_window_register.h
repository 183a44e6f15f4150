// The optics windows' place in the program: their resources, the client's
// command that opens one and the re-making of optics windows from projects.
#pragma once

// Installs the optics windows into the client; called once at start-up.
void RegisterOpticsWindows();

void RegisterOpticswinResources();
