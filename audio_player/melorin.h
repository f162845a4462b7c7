// Melorin's routines and its option state.
#pragma once

#include "win_types.h"

struct IGraphBuilder;

// The options as the scan leaves them.
struct MelorinOptions {
    LPCWSTR fileName = nullptr;  // the argument itself, not a copy
    bool videoRequested = false;
    bool audioRequested = false;
    bool endless = false;
    INT volume = 100;
    INT balance = 0;
    INT referenceId = 1000;
};

// Help text, printed when there are no arguments.
void PrintHelp();

// Runs the option scan; returns 0, or the index of the argument that is unknown, lacks its value
// or conflicts with an earlier one.
int ScanOptions(int argc, WCHAR* argv[], MelorinOptions* options);

// Reads a signed decimal number: leading white space skipped, an optional sign, the digits up
// to the first other character. A text that does not begin with a number reads as 0; digits
// beyond the 32-bit range read as the nearest end of that range (2147483647 or -2147483648).
INT ReadNumber(LPCWSTR text);

// Checks volume and balance against their ranges and each other. Returns the error line to
// print, or nullptr with the levels in hundredths of a decibel (volume -10000..0, balance
// -10000..10000).
const char* CheckLevels(const MelorinOptions& options, LONG* volumeLevel, LONG* balanceLevel);

// "MelorinStop<reference id>" into a buffer of 64 wide characters.
inline constexpr int kStopEventNameLength = 64;
void FormatStopEventName(WCHAR (&name)[kStopEventNameLength], INT referenceId);

// Builds the graph for the file (RenderFile) while a second thread watches the stop event.
// Returns true when a stop request, or a wait-abort signal, came before the graph was built: the
// graph gave up or is left unstarted, and the request has been taken.
bool RenderFileUnlessStopped(IGraphBuilder* graph, LPCWSTR fileName, HANDLE stopEvent);

// Plays the file until its end (or, endless, until a stop request), a stop request, or a
// failure, which it reports itself. Returns false after a failure that kept the playback from
// starting or ended it before its end; true once it played, or when a stop request came before
// it started.
bool PlayAudioFile(LPCWSTR fileName, HANDLE stopEvent, bool endless, LONG volumeLevel,
                   LONG balanceLevel);
