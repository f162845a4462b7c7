// The console program's standard output on Win32: binary mode, set before wmain runs. In text
// mode the C runtime writes every "\n" as "\r\n", and the program's "\r\n" would reach the
// output as "\r\r\n".
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const int kBinaryStdout = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
