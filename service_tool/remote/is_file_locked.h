// Whether a file is free to be opened without sharing.
#pragma once

#include "mfc_string.h"

// TRUE when the file cannot be opened for reading without sharing: it is missing, another
// handle to it is open anywhere, or the open fails for any other reason. A file that opens is
// closed again at once.
BOOL IsFileLocked(CString path);
