// The command language behind the expressions that lower layers evaluate without
// knowing it: number fields of the dialog kit, cells of the data-set grid, and
// expressions inside diagram texts and label formats.
#pragma once

// Installs the evaluators once at start-up.
void InstallExpressionHooks();
