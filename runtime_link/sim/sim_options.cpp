#include "sim_options.h"

#include <string_view>

namespace strellsim {

const char kUsage[] =
    "Usage: StrellSim [--socket PATH] [--net-id ID] [--record FILE]\n"
    "                 [--fail-address CODE] [--fail-write CODE] [--hang]\n"
    "A stand-in PLC runtime endpoint for the runtime library.\n"
    "  --socket PATH        listen on PATH (default: $DEVICE_RUNTIME, else\n"
    "                       $DEVICE_ROOT/run/strell.sock); tcp:HOST:PORT listens on\n"
    "                       TCP on the loopback address HOST (port 0: any free one)\n"
    "  --net-id ID          answer address requests with ID, six numbers 0-255 joined\n"
    "                       by dots (default 5.10.20.30.1.1)\n"
    "  --record FILE        append one line per request to FILE\n"
    "  --fail-address CODE  refuse address requests with CODE (non-zero, may be negative)\n"
    "  --fail-write CODE    refuse state changes with CODE (non-zero, may be negative)\n"
    "  --hang               accept connections and requests but never answer\n"
    "  --help               show this help\n";

namespace {

std::optional<std::int32_t> ParseRefusal(const std::string& text) {
    auto code = rdx::ParseCode(text);
    return code && *code != 0 ? code : std::nullopt;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string* error) {
    Options options;
    bool socketGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::optional<std::string> value;
        if (std::size_t equals = name.find('='); name.starts_with("--") && equals != name.npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const bool takesValue = name == "--socket" || name == "--net-id" || name == "--record" ||
                                name == "--fail-address" || name == "--fail-write";
        if (!takesValue && value) {
            *error = "option " + name + " takes no value";
            return std::nullopt;
        }
        if (takesValue && !value) {
            if (i + 1 == arguments.size()) {
                *error = "option " + name + " needs a value";
                return std::nullopt;
            }
            value = arguments[++i];
        }
        if (name == "--socket") {
            if (value->empty()) {
                *error = "--socket needs a path";
                return std::nullopt;
            }
            options.socketPath = *value;
            socketGiven = true;
        } else if (name == "--net-id") {
            auto id = rdx::ParseNetId(*value);
            if (!id) {
                *error = "--net-id " + *value + ": expected six numbers 0-255 joined by dots";
                return std::nullopt;
            }
            options.netId = *id;
        } else if (name == "--record") {
            if (value->empty()) {
                *error = "--record needs a file";
                return std::nullopt;
            }
            options.recordFile = *value;
        } else if (name == "--fail-address" || name == "--fail-write") {
            auto code = ParseRefusal(*value);
            if (!code) {
                *error = name + " " + *value + ": expected a non-zero 32-bit integer";
                return std::nullopt;
            }
            (name == "--fail-address" ? options.failAddress : options.failWrite) = *code;
        } else if (name == "--hang") {
            options.hang = true;
        } else if (name == "--help" || name == "-h") {
            options.help = true;
        } else {
            *error = (name.starts_with("-") ? "unknown option " : "unexpected argument ") + name;
            return std::nullopt;
        }
    }
    if (!socketGiven) options.socketPath = rdx::EndpointPath();
    return options;
}

}  // namespace strellsim
