// The resources of the data files' dialogs (comment and save-query templates, the
// comment field's font keys), compiled from resources/datafiles/.
#pragma once

// Registers them; calling it again does no harm.
void RegisterDatafilesResources();
