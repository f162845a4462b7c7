#include "endpoint_address.h"

#include <charconv>

namespace rdx {
namespace {

std::optional<unsigned> Decimal(std::string_view text, unsigned most) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > most) {
        return std::nullopt;
    }
    return value;
}

bool ParseHost(std::string_view text, std::uint8_t (&host)[4]) {
    if (text == "localhost") text = "127.0.0.1";
    for (int i = 0; i < 4; ++i) {
        std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return false;
        auto part = Decimal(text.substr(0, dot), 255);
        if (!part) return false;
        host[i] = static_cast<std::uint8_t>(*part);
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    return text.empty();
}

}  // namespace

std::optional<EndpointAddress> ParseEndpointAddress(std::string_view text) {
    EndpointAddress address;
    if (!text.starts_with(kTcpPrefix)) {
        address.path = std::string(text);
        return address;
    }
    text.remove_prefix(kTcpPrefix.size());
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto port = Decimal(text.substr(colon + 1), 65535);
    if (!port || !ParseHost(text.substr(0, colon), address.host)) return std::nullopt;
    address.kind = EndpointAddress::Kind::Tcp;
    address.port = static_cast<std::uint16_t>(*port);
    return address;
}

std::string FormatTcpAddress(const std::uint8_t (&host)[4], std::uint16_t port) {
    std::string text(kTcpPrefix);
    for (int i = 0; i < 4; ++i) text += std::to_string(host[i]) + (i < 3 ? "." : ":");
    return text + std::to_string(port);
}

}  // namespace rdx
