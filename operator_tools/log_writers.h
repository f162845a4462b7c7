// Who holds a file open for writing, as far as /proc lets this user see: the tool does not log
// while another program has its log open for writing (an editor), and an operator who wonders
// why a command left no line should learn which program that is.
#pragma once

#include <string>
#include <vector>

namespace operator_tools {

// "pid 123 (vim)" for each process but this one that has `path` open for writing, lowest pid
// first; the processes of other users are seen only by root.
std::vector<std::string> WritersOf(const std::string& path, const std::string& procRoot = "/proc");

}  // namespace operator_tools
