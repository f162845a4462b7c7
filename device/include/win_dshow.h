// The media graph: IGraphBuilder, IMediaControl, IBasicAudio, IMediaSeeking.
#pragma once

#include "win_error.h"
#include "win_types.h"
