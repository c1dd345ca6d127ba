// The emass program entry: the classic dialogue on standard input and
// output, or one of the tools (`emass levels ...`).
#include <iostream>
#include <string_view>

#include "driver/levels_tool.hpp"
#include "driver/program.hpp"
#include "driver/signals.hpp"
#include "io/errors.hpp"

namespace {

constexpr const char* kUsage =
    "usage: emass            run the dialogue (answers on standard input) in the working directory\n"
    "       emass levels ... single-particle levels of one kind at one shape (emass levels --help)\n";

}  // namespace

int main(int argc, char** argv) {
    // SIGINT, SIGTERM and SIGHUP end the program, but never in the middle of
    // a result record.
    emass::signals::installTerminationHandlers();
    if (argc > 1) {
        const std::string_view tool = argv[1];
        if (tool == "levels") return emass::runLevelsTool(argc - 1, argv + 1, std::cout, std::cerr);
        if (tool == "--help" || tool == "-h") {
            std::cout << kUsage;
            return 0;
        }
        std::cerr << "emass: unknown tool \"" << tool << "\"\n" << kUsage;
        return emass::kExitUsage;
    }
    std::ios::sync_with_stdio(false);
    return emass::runWithExitStatus(
        [] { emass::runProgram(std::cin, std::cout, ".", emass::standardNucleusMethods()); }, std::cout, std::cerr);
}
