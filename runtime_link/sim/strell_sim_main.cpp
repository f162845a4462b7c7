// StrellSim: a stand-in PLC runtime endpoint that the runtime library talks to.
#include <cstdio>
#include <string>
#include <vector>

#include "sim_options.h"
#include "sim_server.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string error;
    std::optional<strellsim::Options> options = strellsim::ParseOptions(arguments, &error);
    if (!options) {
        std::fprintf(stderr, "StrellSim: %s\n%s", error.c_str(), strellsim::kUsage);
        return 2;
    }
    if (options->help) {
        std::fputs(strellsim::kUsage, stdout);
        return 0;
    }
    strellsim::Server server(std::move(*options));
    return server.Run();
}
