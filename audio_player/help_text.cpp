#include <cstdio>

#include "melorin.h"

namespace {

const char* const kHelpLines[] = {
    "Melorin v1.0.0.1\r\n",
    "Copyright (C) the Melorin developers\r\n",
    "======================================\r\n",
    "Valid options, parameters with a default value may be omitted:\r\n",
    "--video FILENAME   Plays a video file. Can not be combined with --video.\r\n",
    "                   Currently not implemented.\r\n",
    "--audio FILENAME   Plays an audio file. Can not be combined with --audio\r\n",
    "--endless          Automatically loops from the beginning if file is complete.\r\n",
    "                   Default: No loop\r\n",
    "--volume VOLUME    Value from 0 ... 100. Can not be combined with --balance.\r\n",
    "                   Default: 100\r\n",
    "--refid REFID      Global number used for referencing start and stop of the\r\n",
    "                   playing media. Must be unique within all concurrent playing\r\n",
    "                   files. Default: 1000\r\n",
    "--balance BALANCE  Number from -100 ... 100.\r\n",
    "                   Shifts the volume to the left (-100) or right (100) channel,\r\n",
    "                   making the other silent. Can not be combined with --volume.\r\n",
    "                   Default: 0\r\n",
    "Example for playing:\r\n",
    "   melorin --audio \"\\Hard Disk\\testmusic.mp3\" --volume 90 --refid 100\r\n",
    "Example for stopping:\r\n",
    "   melorin --refid 100\r\n",
};

}  // namespace

void PrintHelp() {
    for (const char* line : kHelpLines) std::fputs(line, stdout);
}
