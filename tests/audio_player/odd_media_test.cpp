// Files that are not what their names promise, or not files at all, and files that hold more
// than one sound or more than sound: each one either plays to its end or gives the failed
// playback's lines and status 1, and none keeps the player running.
// (A directory is in the command-line table; a FIFO with and without a writer in the playback
// and stop tests.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#include "melorin_audio_files.h"
#include "melorin_sandbox.h"

namespace {

namespace fs = std::filesystem;

const std::string kNotAudio =
    "Internal Error: Failed to set balance 0. Error '-2147467263'\r\n"
    "Internal Error: Failed to get media duration\r\n";
constexpr int kHangGuardMs = 30000;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string RandomBytes(std::size_t count) {
    std::mt19937 generator(20261231);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// An ID3v2 tag whose header claims `size` bytes (sparse: only the header is written), then
// the audio.
void WriteWithHugeTag(const std::string& path, const std::string& audio, std::uint32_t size) {
    std::string header = "ID3\x04";
    header += '\0';  // revision
    header += '\0';  // flags
    for (int shift : {21, 14, 7, 0}) header += static_cast<char>((size >> shift) & 0x7F);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, header.data(), header.size(), 0), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(pwrite(fd, audio.data(), audio.size(), static_cast<off_t>(header.size() + size)),
              static_cast<ssize_t>(audio.size()));
    close(fd);
}

// The bytes before the `n`th Ogg page (counted from 0); all of them when there are fewer pages.
std::string OggPagesBefore(const std::string& bytes, int n) {
    std::size_t at = 0;
    for (int page = 0; page <= n && at != std::string::npos; ++page) {
        at = bytes.find("OggS", page == 0 ? 0 : at + 1);
    }
    return at == std::string::npos ? bytes : bytes.substr(0, at);
}

struct Files {
    std::string wav, mp3, ogg;  // a short tone in each format
    const orv_test::MelorinSandbox* sandbox;
    std::string Path(const std::string& name) const { return sandbox->Path(name); }
    // The tone, encoded, as a branch into the muxer named m.
    std::string Sound(const std::string& encoder) const {
        return " filesrc location=" + wav + " ! wavparse ! audioconvert ! " + encoder + " ! m.";
    }
    // Pictures as long as the tone, encoded, as a branch into the muxer named m.
    static std::string Pictures(const std::string& encoder) {
        return " videotestsrc num-buffers=8 ! video/x-raw,width=64,height=48,framerate=25/1 ! " +
               encoder + " ! m.";
    }
    // The file that a muxer (named m) writes from the branches.
    std::string Mux(const std::string& name, const std::string& muxer,
                    const std::string& branches) const {
        EXPECT_TRUE(orv_test::LaunchPipeline(muxer + " name=m ! filesink location=" + Path(name) +
                                             branches))
            << name;
        return Path(name);
    }
};

struct Row {
    const char* name;
    std::function<std::string(const Files&)> make;  // writes the file, returns its path
    bool plays;                                     // else it gives kNotAudio and status 1
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const Row kRows[] = {
    {"ZeroLength",
     [](const Files& f) {
         WriteAll(f.Path("empty.wav"), "");
         return f.Path("empty.wav");
     },
     false},
    {"RandomBytesNamedMp3",
     [](const Files& f) {
         WriteAll(f.Path("noise.mp3"), RandomBytes(65536));
         return f.Path("noise.mp3");
     },
     false},
    {"RandomBytesNamedWav",
     [](const Files& f) {
         WriteAll(f.Path("noise.wav"), RandomBytes(65536));
         return f.Path("noise.wav");
     },
     false},
    {"WavCutInsideItsHeader",
     [](const Files& f) {
         WriteAll(f.Path("header.wav"), ReadAll(f.wav).substr(0, 30));
         return f.Path("header.wav");
     },
     false},
    {"WavCutInItsData",
     [](const Files& f) {
         std::string bytes = ReadAll(f.wav);
         WriteAll(f.Path("half.wav"), bytes.substr(0, bytes.size() / 2));
         return f.Path("half.wav");
     },
     true},
    {"Mp3CutInItsFrames",
     [](const Files& f) {
         std::string bytes = ReadAll(f.mp3);
         WriteAll(f.Path("half.mp3"), bytes.substr(0, bytes.size() / 2));
         return f.Path("half.mp3");
     },
     true},
    {"OggVorbisWithItsHeadersAndNoAudio",
     [](const Files& f) {
         WriteAll(f.Path("headers.ogg"), OggPagesBefore(ReadAll(f.ogg), 2));
         return f.Path("headers.ogg");
     },
     false},
    {"OggWithPicturesAndSound",
     [](const Files& f) {
         return f.Mux("film.ogg", "oggmux", Files::Pictures("theoraenc") + f.Sound("vorbisenc"));
     },
     true},
    {"WebmWithPicturesAndSound",
     [](const Files& f) {
         return f.Mux("film.webm", "webmmux", Files::Pictures("vp8enc") + f.Sound("vorbisenc"));
     },
     true},
    {"MatroskaWithSoundAndSubtitles",
     [](const Files& f) {
         WriteAll(f.Path("words.srt"), "1\n00:00:00,000 --> 00:00:00,200\nla\n\n");
         return f.Mux("sung.mkv", "matroskamux",
                      f.Sound("vorbisenc") + " filesrc location=" + f.Path("words.srt") +
                          " ! subparse ! text/x-raw,format=utf8 ! m.");
     },
     true},
    {"MatroskaWithTwoSounds",
     [](const Files& f) {
         return f.Mux("two.mkv", "matroskamux", f.Sound("vorbisenc") + f.Sound("flacenc"));
     },
     true},
    {"OggWithPicturesOnly",
     [](const Files& f) { return f.Mux("silent.ogg", "oggmux", Files::Pictures("theoraenc")); },
     false},
    {"WavClaimingAnEnormousLength",
     [](const Files& f) {
         std::string bytes = ReadAll(f.wav);
         PutLe32(bytes, 4, 0xFFFFFFF0u);   // RIFF size
         PutLe32(bytes, 40, 0xFFFFFFF0u);  // data size
         WriteAll(f.Path("enormous.wav"), bytes);
         return f.Path("enormous.wav");
     },
     true},
    {"Mp3AfterAHundredMegabyteTag",
     [](const Files& f) {
         WriteWithHugeTag(f.Path("tagged.mp3"), ReadAll(f.mp3), 100u * 1024 * 1024);
         return f.Path("tagged.mp3");
     },
     true},
};

class OddMediaFiles : public testing::Test {
  protected:
    void SetUp() override {
        orv_test::Tone tone;
        tone.seconds = 0.3;
        files_.sandbox = &sandbox_;
        files_.wav = sandbox_.Path("tone.wav");
        files_.mp3 = sandbox_.Path("tone.mp3");
        files_.ogg = sandbox_.Path("tone.ogg");
        ASSERT_TRUE(orv_test::WriteToneWav(files_.wav, tone));
        ASSERT_TRUE(orv_test::EncodeWav(files_.wav, "lamemp3enc", files_.mp3));
        ASSERT_TRUE(orv_test::EncodeWav(files_.wav, "vorbisenc ! oggmux", files_.ogg));
    }
    orv_test::MelorinSandbox sandbox_;
    Files files_;
};

class OddMedia : public OddMediaFiles, public testing::WithParamInterface<Row> {};

TEST_P(OddMedia, PlaysOrFailsAndAlwaysEnds) {
    const Row& row = GetParam();
    std::string file = row.make(files_);
    // A critical warning of GLib's is a call that breaks a rule of the library: it ends the run.
    std::vector<std::string> environment = sandbox_.Environment();
    environment.push_back("G_DEBUG=fatal-criticals");
    orv_test::ExitResult result = orv_test::RunToEnd(
        orv_test::MelorinSandbox::Command({"--audio", file}), environment, kHangGuardMs);
    ASSERT_NE(result.status, -1) << "it hung, or a signal ended it";
    if (row.plays) {
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(sandbox_.Trace().find("end of stream"), std::string::npos) << sandbox_.Trace();
    } else {
        EXPECT_EQ(result.output, kNotAudio);
        EXPECT_EQ(result.status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Melorin, OddMedia, testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(OddMediaFiles, AFileDeletedWhileItPlaysPlaysToItsEnd) {
    sandbox_.SetSink("fakesink sync=true");
    orv_test::ChildProcess player = sandbox_.Start({"--audio", files_.wav});
    ASSERT_TRUE(sandbox_.WaitForTrace(player.pid(), "media run"));
    fs::remove(files_.wav);
    orv_test::ExitResult result = player.Finish(kHangGuardMs);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(sandbox_.CountInTrace(player.pid(), "end of stream"), 1);
}

}  // namespace
