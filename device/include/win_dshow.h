// The media graph: IGraphBuilder, IMediaControl, IBasicAudio, IMediaSeeking.
//
// The filter graph manager (CLSID_FilterGraph) builds a graph for a file with RenderFile and is
// driven through the other three interfaces, all answered by the same object. Times are in
// 100 ns units; volume and balance are in hundredths of a decibel. The audio goes to the sink
// that DEVICE_AUDIO_SINK describes (see the README).
#pragma once

#include "win_com.h"
#include "win_error.h"
#include "win_types.h"

using REFTIME = double;
using OAFilterState = LONG;
using BSTR = WCHAR*;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// SetPositions flags.
#define AM_SEEKING_NoPositioning 0x0u
#define AM_SEEKING_AbsolutePositioning 0x1u
#define AM_SEEKING_RelativePositioning 0x2u
#define AM_SEEKING_IncrementalPositioning 0x3u
#define AM_SEEKING_PositioningBitsMask 0x3u

// Results of the media graph.
#define VFW_S_STATE_INTERMEDIATE static_cast<HRESULT>(0x00040237u)
#define VFW_E_CANNOT_RENDER static_cast<HRESULT>(0x80040218u)
#define VFW_E_UNSUPPORTED_STREAM static_cast<HRESULT>(0x8004022Bu)
#define VFW_E_INVALID_FILE_FORMAT static_cast<HRESULT>(0x8004022Fu)
#define VFW_E_WRONG_STATE static_cast<HRESULT>(0x80040227u)
#define VFW_E_NO_AUDIO_HARDWARE static_cast<HRESULT>(0x80040256u)

inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IGraphBuilder = {
    0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaControl = {
    0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBasicAudio = {
    0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSeeking = {
    0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};

struct IGraphBuilder : IUnknown {
    // Builds the graph that plays the file. playList is reserved and must be null.
    virtual HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR playList) = 0;
    // Asks a RenderFile running on another thread to give up as soon as it can; it then returns
    // E_ABORT. Here the request also holds for every later RenderFile of the graph.
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;

  protected:
    ~IGraphBuilder() = default;
};

struct IMediaControl : IUnknown {
    // S_OK when running, S_FALSE while the graph is still on its way there.
    virtual HRESULT STDMETHODCALLTYPE Run() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(LONG timeoutMs, OAFilterState* state) = 0;

  protected:
    ~IMediaControl() = default;
};

struct IBasicAudio : IUnknown {
    // -10000 (silence) ... 0 (full volume).
    virtual HRESULT STDMETHODCALLTYPE put_Volume(LONG volume) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Volume(LONG* volume) = 0;
    // -10000 ... 10000: a positive value lowers the left channel by value/100 dB, a negative
    // one the right channel.
    virtual HRESULT STDMETHODCALLTYPE put_Balance(LONG balance) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Balance(LONG* balance) = 0;

  protected:
    ~IBasicAudio() = default;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) = 0;
    // Equal to the duration once the end of the media has been reached.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags,
                                                   LONGLONG* stop, DWORD stopFlags) = 0;

  protected:
    ~IMediaSeeking() = default;
};
