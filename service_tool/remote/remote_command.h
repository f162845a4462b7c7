// The requests a party can make through the command file, and their keywords.
#pragma once

#include "mfc_string.h"
#include "win_types.h"

// RestartRuntime and ConfigureRuntime are also the request types of StartStopSL.
enum RemoteCommand { None = 0, RestartDevice = 1, RestartRuntime = 2, ConfigureRuntime = 3 };

inline constexpr WCHAR kRestartDeviceKeyword[] = TEXT("restartce");
inline constexpr WCHAR kRestartRuntimeKeyword[] = TEXT("restartsl");
inline constexpr WCHAR kConfigureRuntimeKeyword[] = TEXT("configsl");
// The idle state, and the text the processor writes back after an action keyword.
inline constexpr WCHAR kStandbyKeyword[] = TEXT("standby");

// The request a line of the command file makes: the action keyword tested last wins, wherever
// the keywords stand in the line; None when it holds none.
RemoteCommand RecognisedCommand(const CString& line);
