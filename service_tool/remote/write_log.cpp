#include "event_log.h"
#include "fixed_locations.h"
#include "mfc_stdio_file.h"
#include "mfc_time.h"

void WriteLog(CString message) {
    CString path = CString(kLogDirectory) + kLogFileName;
    CString line = CTime::GetCurrentTime().Format(TEXT("(%d/%m/%Y %H:%M:%S)"));
    line += TEXT(": ");
    line += message;

    // Readers of the log (someone following it) cost no line; a party that holds it open for
    // writing does: the line is dropped.
    CStdioFile log;
    if (!log.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite |
                            CFile::shareDenyWrite | CFile::typeText)) {
        return;
    }
    log.SeekToEnd();
    log.WriteString(line);
    log.Flush();
    log.Close();
}
