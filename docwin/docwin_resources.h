// The resources of the document windows (the command window's menus and keys,
// the grid window's menu), registered explicitly at start-up.
#pragma once

void RegisterDocwinResources();
