// The tool's fixed locations: built in, the same for the whole life of the process.
// Both directories end with a backslash; a file's path is its directory followed directly by
// its name.
#pragma once

#include "win_types.h"

inline constexpr WCHAR kLogDirectory[] = TEXT("\\Hard Disk\\ORVANE\\");
inline constexpr WCHAR kLogFileName[] = TEXT("OrvLm40xxRemoteControl.log");
// The watched command directory as a string value.
inline constexpr WCHAR kWatchedDirectory[] = TEXT("\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\");
inline constexpr WCHAR kCommandFileName[] = TEXT("LM40xxRemoteControl.dev");
