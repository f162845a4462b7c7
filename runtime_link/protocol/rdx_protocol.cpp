#include "rdx_protocol.h"

#include <charconv>
#include <cstdlib>

#include "support/device_root.h"
#include "support/trace.h"

namespace rdx {
namespace {

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
    if (text.empty() || text.front() == '+') return std::nullopt;
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Takes "<key>=<value>" off the front of text, up to the next space or the end. A space is a
// separator: a field must follow it, so a line never ends in one.
std::optional<std::string_view> TakeField(std::string_view& text, std::string_view key) {
    if (!text.starts_with(key) || text.size() <= key.size() || text[key.size()] != '=') {
        return std::nullopt;
    }
    text.remove_prefix(key.size() + 1);
    std::size_t space = text.find(' ');
    if (space != std::string_view::npos && space + 1 == text.size()) return std::nullopt;
    std::string_view value = text.substr(0, space);
    text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    return value;
}

}  // namespace

std::string FormatNetId(const NetId& id) {
    std::string text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0) text += '.';
        text += std::to_string(id.bytes[i]);
    }
    return text;
}

std::optional<NetId> ParseNetId(std::string_view text) {
    NetId id{};
    for (int i = 0; i < 6; ++i) {
        std::size_t dot = text.find('.');
        if ((i < 5) == (dot == std::string_view::npos)) return std::nullopt;
        std::string_view field = text.substr(0, dot);
        if (field.empty() || field.size() > 3 || field.front() == '-') return std::nullopt;
        auto value = ParseNumber<unsigned>(field);
        if (!value || *value > 255) return std::nullopt;
        id.bytes[i] = static_cast<std::uint8_t>(*value);
        text.remove_prefix(i < 5 ? dot + 1 : text.size());
    }
    return id;
}

std::optional<std::int32_t> ParseCode(std::string_view text) {
    return ParseNumber<std::int32_t>(text);
}

std::string FormatRequest(const Request& request) {
    if (request.kind == Request::Kind::Address) return "address";
    return "write net=" + FormatNetId(request.net) + " port=" + std::to_string(request.port) +
           " state=" + std::to_string(request.runtimeState) +
           " device=" + std::to_string(request.deviceState) +
           " length=" + std::to_string(request.length);
}

std::optional<Request> ParseRequest(std::string_view line) {
    Request request;
    if (line == "address") return request;
    constexpr std::string_view kWrite = "write ";
    if (!line.starts_with(kWrite)) return std::nullopt;
    line.remove_prefix(kWrite.size());
    request.kind = Request::Kind::Write;
    auto net = TakeField(line, "net");
    auto port = TakeField(line, "port");
    auto state = TakeField(line, "state");
    auto device = TakeField(line, "device");
    auto length = TakeField(line, "length");
    if (!net || !port || !state || !device || !length || !line.empty()) return std::nullopt;
    auto netId = ParseNetId(*net);
    auto portValue = ParseNumber<std::uint16_t>(*port);
    auto stateValue = ParseNumber<std::uint16_t>(*state);
    auto deviceValue = ParseNumber<std::uint16_t>(*device);
    auto lengthValue = ParseNumber<std::uint32_t>(*length);
    if (!netId || !portValue || !stateValue || !deviceValue || !lengthValue) return std::nullopt;
    if (*lengthValue > kMaxData) return std::nullopt;
    request.net = *netId;
    request.port = *portValue;
    request.runtimeState = *stateValue;
    request.deviceState = *deviceValue;
    request.length = *lengthValue;
    return request;
}

std::string FormatAnswer(const Answer& answer) {
    if (answer.code != 0) return "error code=" + std::to_string(answer.code);
    return answer.net ? "ok net=" + FormatNetId(*answer.net) : "ok";
}

std::optional<Answer> ParseAnswer(std::string_view line) {
    Answer answer;
    if (line == "ok") return answer;
    if (line.starts_with("ok ")) {
        line.remove_prefix(3);
        auto net = TakeField(line, "net");
        if (!net || !line.empty()) return std::nullopt;
        answer.net = ParseNetId(*net);
        if (!answer.net) return std::nullopt;
        return answer;
    }
    if (line.starts_with("error ")) {
        line.remove_prefix(6);
        auto code = TakeField(line, "code");
        if (!code || !line.empty()) return std::nullopt;
        auto value = ParseCode(*code);
        if (!value || *value == 0) return std::nullopt;
        answer.code = *value;
        return answer;
    }
    return std::nullopt;
}

std::string EndpointPath() {
    const char* path = std::getenv("DEVICE_RUNTIME");
    if (path != nullptr && *path != '\0') return path;
    return device::DeviceRootPrefix() + "/run/strell.sock";
}

int TimeoutMs() {
    const char* text = std::getenv("DEVICE_RUNTIME_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') return kDefaultTimeoutMs;
    auto value = ParseNumber<int>(text);
    if (value && *value >= 1 && *value <= 600000) return *value;
    device::Trace("runtime",
                  "DEVICE_RUNTIME_TIMEOUT_MS=%s is not a number of milliseconds from 1 to "
                  "600000; using %d",
                  text, kDefaultTimeoutMs);
    return kDefaultTimeoutMs;
}

}  // namespace rdx
