// A notice: a trace line that a person who started the program from a terminal sees too.
//
// For states the program itself must stay silent about but a user cannot guess, such as a
// missing device root. The text goes to the trace (area as given) and, when standard error is
// a terminal, to standard error as "<program>: <text>".
#pragma once

namespace device {

void Notice(const char* area, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace device
