#include "is_file_locked.h"

#include "mfc_stdio_file.h"

BOOL IsFileLocked(CString path) {
    CStdioFile probe;
    if (!probe.Open(path, CFile::modeRead)) return TRUE;
    probe.Close();
    return FALSE;
}
