// Audio files for the player's tests: a stereo tone with a different tone on each channel,
// written as WAV and encoded into the other formats with GStreamer's own tools, and a reader
// for the WAV files that the audio sink captures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orv_test {

struct Tone {
    double seconds = 1.0;
    int rate = 44100;
    double leftHz = 440, leftAmplitude = 0.5;
    double rightHz = 1000, rightAmplitude = 0.25;
};

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// 16-bit PCM stereo.
inline bool WriteToneWav(const std::string& path, const Tone& tone) {
    const auto frames = static_cast<std::uint32_t>(tone.seconds * tone.rate);
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        double t = static_cast<double>(i) / tone.rate;
        for (auto [hz, amplitude] : {std::pair{tone.leftHz, tone.leftAmplitude},
                                     std::pair{tone.rightHz, tone.rightAmplitude}}) {
            auto sample = static_cast<std::int16_t>(
                std::lround(32767.0 * amplitude * std::sin(2 * M_PI * hz * t)));
            PutLe(data, static_cast<std::uint16_t>(sample), 2);
        }
    }
    std::string out = "RIFF";
    PutLe(out, static_cast<std::uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 2, 2);
    PutLe(out, static_cast<std::uint32_t>(tone.rate), 4);
    PutLe(out, static_cast<std::uint32_t>(tone.rate * 4), 4);
    PutLe(out, 4, 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    out += data;
    std::ofstream file(path, std::ios::binary);
    file << out;
    return static_cast<bool>(file);
}

// Runs a GStreamer pipeline description to its end, quietly; false when it fails.
inline bool LaunchPipeline(const std::string& description) {
    return std::system(("gst-launch-1.0 -q " + description + " >/dev/null 2>&1").c_str()) == 0;
}

// Encodes a WAV file with an encoder description such as "lamemp3enc ! id3v2mux".
inline bool EncodeWav(const std::string& wav, const std::string& encoder, const std::string& out) {
    return LaunchPipeline("filesrc location='" + wav + "' ! wavparse ! audioconvert ! " + encoder +
                          " ! filesink location='" + out + "'");
}

// Decodes any file GStreamer plays into a WAV file of the decoder's own samples. The decoder is
// the one decodebin ranks first, as in the player; some (those of the libav set) give planar
// samples, which wavenc does not take: they are interleaved on the way, in their own format.
inline bool DecodeToWav(const std::string& file, const std::string& wav) {
    return LaunchPipeline("filesrc location='" + file +
                          "' ! decodebin ! audioconvert ! audio/x-raw,layout=interleaved ! wavenc "
                          "! filesink location='" +
                          wav + "'");
}

struct Capture {
    int channels = 0;
    int rate = 0;
    int bits = 0;                // per sample as stored: 16 for PCM, 32 for float
    std::vector<float> samples;  // interleaved
    std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

inline std::uint32_t GetLe(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

// Reads 16-bit PCM or 32-bit float WAV; empty on anything else.
inline Capture ReadWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Capture capture;
    if (in.size() < 12 || in.compare(0, 4, "RIFF") != 0 || in.compare(8, 4, "WAVE") != 0) {
        return capture;
    }
    int format = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= in.size();) {
        std::string id = in.substr(at, 4);
        std::size_t size = GetLe(in, at + 4, 4);
        std::size_t body = at + 8;
        if (id == "fmt ") {
            format = static_cast<int>(GetLe(in, body, 2));
            capture.channels = static_cast<int>(GetLe(in, body + 2, 2));
            capture.rate = static_cast<int>(GetLe(in, body + 4, 4));
            bits = static_cast<int>(GetLe(in, body + 14, 2));
            capture.bits = bits;
        } else if (id == "data") {
            size = std::min(size, in.size() - body);
            if (format == 3 && bits == 32) {
                capture.samples.resize(size / 4);
                for (std::size_t i = 0; i < capture.samples.size(); ++i) {
                    std::uint32_t raw = GetLe(in, body + 4 * i, 4);
                    float value;
                    std::memcpy(&value, &raw, 4);
                    capture.samples[i] = value;
                }
            } else if (format == 1 && bits == 16) {
                capture.samples.resize(size / 2);
                for (std::size_t i = 0; i < capture.samples.size(); ++i) {
                    auto raw = static_cast<std::int16_t>(GetLe(in, body + 2 * i, 2));
                    capture.samples[i] = static_cast<float>(raw) / 32768.0f;
                }
            }
            break;
        }
        at = body + size + (size & 1);
    }
    return capture;
}

// Root mean square of one channel, over the frames from `skip` to the end less `skip`.
inline double ChannelRms(const Capture& capture, int channel, std::size_t skip = 0) {
    double sum = 0;
    std::size_t count = 0;
    std::size_t frames = capture.Frames();
    for (std::size_t frame = skip; frame + skip < frames; ++frame) {
        double value = capture.samples[frame * capture.channels + channel];
        sum += value * value;
        ++count;
    }
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}

inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace orv_test
