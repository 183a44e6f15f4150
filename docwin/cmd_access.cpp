// The command window's data access.
#include "docwin/cmd_access.h"

#include "cmdlang/data_set_access.h"

DataSetAccess* NewCmdAccess() {
    return new DataSetAccess;
}

void DeleteCmdAccess(DataSetAccess* access) {
    delete access;
}
