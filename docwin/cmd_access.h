// The command window's data access, made and freed where the interpreter's
// data-set types are visible (the shell's headers declare a chain type of the
// same name).
#pragma once

class DataSetAccess;

DataSetAccess* NewCmdAccess();
void DeleteCmdAccess(DataSetAccess* access);
