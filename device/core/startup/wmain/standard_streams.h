// Standard output that nobody reads: a closed descriptor or a pipe whose reader has gone makes
// the output fail, and a program that could not write what it had to say ends with status 1
// instead of dying by SIGPIPE.
#pragma once

namespace device {

// Before anything else runs: closed standard descriptors are held open, SIGPIPE is ignored.
void KeepStandardStreams();
// The exit status once the output is flushed: 1 in place of 0 when any of it was lost.
int StatusAfterOutput(int status);

}  // namespace device
