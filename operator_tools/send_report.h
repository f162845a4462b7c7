// What orvlm-send tells: the log lines of the processing as they come and the messages on
// standard error, or with --json one object at the end that holds them all, with the outcome
// and what tells this start of the tool from another (the messages still go to standard
// error as well).
#pragma once

#include <string>
#include <vector>

#include "device_locations.h"

namespace operator_tools {

class SendReport {
  public:
    explicit SendReport(bool json) : json_(json) {}

    // One log line of the processing.
    void Line(const std::u16string& line);
    // A message for the operator, on standard error.
    void Complain(const std::string& text);
    // The end: the JSON object, where one is asked for. Returns the exit status.
    int End(int status, const std::string& keyword, const DeviceRootChoice& choice) const;

  private:
    bool json_;
    std::vector<std::string> lines_;
    std::vector<std::string> messages_;
};

}  // namespace operator_tools
