// The resources of the data files' dialogs (the templates of the comment,
// save-query, binary-format, text-import, file-information and details dialogs,
// the comment field's font keys), compiled from resources/datafiles/.
#pragma once

// Registers them; calling it again does no harm.
void RegisterDatafilesResources();
