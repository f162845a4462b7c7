#include "send_report.h"

#include <cstdio>
#include <fstream>

#include "json_text.h"
#include "send_verdict.h"
#include "support/wide_string.h"

namespace operator_tools {
namespace {

std::string JsonArray(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        json += (i == 0 ? "" : ", ") + JsonString(texts[i]);
    }
    return json + "]";
}

std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// "/a/b/" and "/a/b" are one root.
std::string WithoutTrailingSlashes(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The tool that works on this root: the one whose root is known to be it, else, for the
// system service's root, a tool whose root this user may not read (the service itself).
std::string ToolStartJson(const DeviceRootChoice& choice) {
    std::string json = "{\"boot_id\": " + JsonString(BootId());
    const RunningTool* found = nullptr;
    std::vector<RunningTool> tools = RunningTools("/proc", std::nullopt);
    for (const auto& tool : tools) {
        if (tool.root &&
            WithoutTrailingSlashes(*tool.root) == WithoutTrailingSlashes(choice.root)) {
            found = &tool;
            break;
        }
    }
    for (const auto& tool : tools) {
        if (found == nullptr && !tool.root && choice.root == kSystemDeviceRoot) {
            found = &tool;
        }
    }
    if (found == nullptr) return json + ", \"pid\": null, \"start_ticks\": null}";
    return json + ", \"pid\": " + std::to_string(found->pid) +
           ", \"start_ticks\": " + std::to_string(found->startTicks) + "}";
}

}  // namespace

void SendReport::Line(const std::u16string& line) {
    std::string text = device::Utf8TextFromWide(line);
    if (json_) {
        lines_.push_back(text);
        return;
    }
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void SendReport::Complain(const std::string& text) {
    std::fprintf(stderr, "orvlm-send: %s\n", text.c_str());
    messages_.push_back(text);
}

int SendReport::End(int status, const std::string& keyword, const DeviceRootChoice& choice) const {
    if (!json_) return status;
    std::string json =
        "{\"keyword\": " + JsonString(keyword) + ", \"status\": " + std::to_string(status) +
        ", \"meaning\": " + JsonString(MeaningOf(status)) + ", \"lines\": " + JsonArray(lines_) +
        ", \"messages\": " + JsonArray(messages_) +
        ", \"device_root\": " + JsonString(choice.root) +
        ", \"device_root_from\": " + JsonString(choice.how) +
        ", \"tool_start\": " + ToolStartJson(choice) + "}\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? status : kFailed;
}

}  // namespace operator_tools
