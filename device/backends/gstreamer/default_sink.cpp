#include "default_sink.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "support/trace.h"

namespace device::media {
namespace {

bool Exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

bool Set(const SoundPlaces& places, const char* name) {
    const char* value = places.variable(name);
    return value != nullptr && *value != '\0';
}

// A name in the folder that begins with prefix and holds within (or ends with suffix).
bool AnyEntry(const std::string& folder, std::string_view prefix, std::string_view suffix = {},
              std::string_view within = {}) {
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(entries)) {
        std::string_view name(entry->d_name);
        if (name.starts_with(prefix) && name.ends_with(suffix) &&
            name.substr(prefix.size()).find(within) != std::string_view::npos) {
            found = true;
            break;
        }
    }
    closedir(entries);
    return found;
}

// A JACK server's socket: jack_SERVER_UID_N (JACK 2) or the folder jack-UID (JACK 1). Its
// clients leave other names there (jack_db-UID) that no server stands behind.
bool AnyJackServer(const SoundPlaces& places) {
    std::string shm = places.root + "/dev/shm";
    std::string uid = std::to_string(getuid());
    return AnyEntry(shm, "jack_", {}, "_" + uid + "_") || AnyEntry(shm, "jack-" + uid);
}

// The sound servers' sockets: PulseAudio's (also PipeWire's stand-in for it), PipeWire's own
// and JACK's.
bool AnySoundServer(const SoundPlaces& places) {
    if (Set(places, "PULSE_SERVER") || Set(places, "PIPEWIRE_REMOTE") ||
        Set(places, "JACK_DEFAULT_SERVER")) {
        return true;
    }
    std::string runtime = Set(places, "XDG_RUNTIME_DIR")
                              ? places.variable("XDG_RUNTIME_DIR")
                              : places.root + "/run/user/" + std::to_string(getuid());
    std::string pulse = Set(places, "PULSE_RUNTIME_PATH") ? places.variable("PULSE_RUNTIME_PATH")
                                                          : runtime + "/pulse";
    return Exists(pulse + "/native") || Exists(places.root + "/run/pulse/native") ||
           AnyEntry(runtime, "pipewire-") || AnyJackServer(places);
}

// An ALSA configuration besides the stock one may name a default that needs no card.
bool AnyOwnAlsaConfiguration(const SoundPlaces& places) {
    if (Set(places, "ALSA_CONFIG_PATH") || Exists(places.root + "/etc/asound.conf")) return true;
    return Set(places, "HOME") && Exists(std::string(places.variable("HOME")) + "/.asoundrc");
}

}  // namespace

bool AnySoundOutput(const SoundPlaces& places) {
    return AnyEntry(places.root + "/dev/snd", "pcmC", "p") || Exists(places.root + "/dev/dsp") ||
           AnySoundServer(places) || AnyOwnAlsaConfiguration(places);
}

std::string DefaultSinkDescription() {
    const char* given = std::getenv("DEVICE_AUDIO_SINK");
    if (given != nullptr && *given != '\0') return given;
    if (AnySoundOutput({"", [](const char* name) -> const char* { return std::getenv(name); }}))
        return "autoaudiosink";
    Trace("media", "no sound card, sound server or ALSA configuration: playing silently (%s)",
          kSilentSink);
    return kSilentSink;
}

}  // namespace device::media
