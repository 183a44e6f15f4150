// The resources of the document windows (the command window's menus and keys),
// registered explicitly at start-up.
#pragma once

void RegisterDocwinResources();
