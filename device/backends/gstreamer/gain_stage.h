// The audio sink of the graph and the gain stage in front of it.
//
//   sink bin:   [gain stage] ! [converters] ! $DEVICE_AUDIO_SINK (default: default_sink.h)
//   converters: audioconvert ! audioresample
//   gain stage: audioconvert ! F32 interleaved [stereo] ! [gain probe] ! audioconvert !
//               audioresample
//
// At full level and centre balance the samples go to the sink as the decoder gave them; the
// converters join the bin only for a stream that the sink does not take as it is. A level
// applies its gains at the entry, in place and in the decoder's format (pipeline_gains.cpp);
// the gain stage joins only for a format that is not taken so (channel_gain.h) or a mono stream
// that a balance spreads over two channels. Each stays for the life of the graph.
#pragma once

typedef struct _GstCaps GstCaps;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstPadProbeInfo GstPadProbeInfo;

namespace device::media {

using SampleProbe = int (*)(GstPad* pad, GstPadProbeInfo* info, void* data);

// The sink bin with its "sink" pad, holding only the sink; null when the description cannot be
// made (traced).
GstElement* MakeAudioSinkBin();
// The pad inside the bin through which everything enters it, for probes; a new reference.
GstPad* SinkBinEntry(GstElement* sinkBin);
// Whether what enters the bin in these caps is taken by what the entry feeds now, asked past
// the bin's own entry pad, so that a probe there may ask it. Caps that are not fixed yet (a
// stream that has not told its form) are taken when the sink takes some of them; the form
// itself is asked for again when it comes.
bool AcceptsAsItIs(GstElement* sinkBin, GstCaps* caps);
// Puts the converters between the entry and the sink, for a stream in a form the sink does not
// take. Nothing may flow through the entry meanwhile. False when they cannot be made (traced).
bool InsertConverters(GstElement* sinkBin);
// Puts the gain stage right behind the entry, with onSamples on the F32 samples and
// their caps; stereo spreads a mono stream over the two front channels. Nothing may flow
// through the entry meanwhile: the graph is stopped, or the entry is blocked or idle, or the
// caller is the thread that streams, at the entry. False when the stage cannot be made
// (traced).
bool InsertGainStage(GstElement* sinkBin, SampleProbe onSamples, void* data, bool stereo);

}  // namespace device::media
