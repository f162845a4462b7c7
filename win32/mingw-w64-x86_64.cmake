# Cross-compiling for 64-bit Win32 with MinGW-w64 (the -posix compilers: std::thread needs
# the POSIX thread model). Used by the Win32 configuration in this folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORV_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
