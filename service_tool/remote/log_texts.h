// The event log's words for the steps of a command, as the watcher and the command processor
// write them; whoever follows a command through the log reads it by these same texts. Those
// with a "%" are formats (FormatLogText): what stands before it begins every such line.
#pragma once

#include <string_view>

#include "win_types.h"

// The watcher
inline constexpr WCHAR kLogWatchDirChanged[] = TEXT("Watch dir has been changed.");
// Its last lines, when it gives up: each begins with kLogWatcherGaveUp.
inline constexpr WCHAR kLogWatcherGaveUp[] = TEXT("ERROR: ");
inline constexpr WCHAR kLogFirstNotificationFailed[] =
    TEXT("ERROR: FindFirstChangeNotification function failed.");
inline constexpr WCHAR kLogFirstNotificationNull[] =
    TEXT("ERROR: Unexpected NULL from FindFirstChangeNotification.");
inline constexpr WCHAR kLogUnhandledWaitStatus[] = TEXT("ERROR: Unhandled dwWaitStatus.");
inline constexpr WCHAR kLogNextNotificationFailed[] =
    TEXT("ERROR: FindNextChangeNotification function failed.");

// The command processor
inline constexpr WCHAR kLogEnteringExecute[] = TEXT("Entering ExecuteStateCommand ...");
inline constexpr WCHAR kLogOpenFileFailed[] = TEXT("Error: Open file (%s).");
inline constexpr WCHAR kLogReadingFile[] = TEXT("Reading config file.");
inline constexpr WCHAR kLogCommandFound[] = TEXT("Config string found! Mode:%s");
inline constexpr WCHAR kLogFileReset[] = TEXT("Reset config settings to Mode:Standby");
inline constexpr WCHAR kLogWriteFileFailed[] = TEXT("Error: Write file (%s).");
inline constexpr WCHAR kLogRebootWithheld[] =
    TEXT("Error: Reboot WindowsCE not initiated, config file keeps the command.");
inline constexpr WCHAR kLogRebootInitiated[] = TEXT("Reboot WindowsCE initiated.");
inline constexpr WCHAR kLogRebootFailed[] = TEXT("Error: Reboot WindowsCE failed: Code %d");
inline constexpr WCHAR kLogRuntimeStartInitiated[] = TEXT("Starting Strell initiated.");
inline constexpr WCHAR kLogRuntimeStarted[] = TEXT("Error: Starting Strell successful.");
inline constexpr WCHAR kLogRuntimeStartFailed[] = TEXT("Error: Starting Strell failed.");
inline constexpr WCHAR kLogToolEnding[] = TEXT("Error: Tool ending, config file left unchanged.");

// What a line made from `format` begins with: the text before its first "%".
constexpr std::basic_string_view<WCHAR> LogTextBefore(const WCHAR* format) {
    std::size_t length = 0;
    while (format[length] != 0 && format[length] != WCHAR('%')) ++length;
    return {format, length};
}

static_assert(
    std::basic_string_view<WCHAR>(kLogFirstNotificationFailed).starts_with(kLogWatcherGaveUp) &&
    std::basic_string_view<WCHAR>(kLogFirstNotificationNull).starts_with(kLogWatcherGaveUp) &&
    std::basic_string_view<WCHAR>(kLogUnhandledWaitStatus).starts_with(kLogWatcherGaveUp) &&
    std::basic_string_view<WCHAR>(kLogNextNotificationFailed).starts_with(kLogWatcherGaveUp));
