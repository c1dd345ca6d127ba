// The emass program entry: the classic dialogue on standard input and
// output, or one of the tools (`emass levels ...`).
#include <charconv>
#include <iostream>
#include <string>
#include <string_view>

#include "driver/levels_tool.hpp"
#include "driver/nucleus_runner.hpp"
#include "driver/program.hpp"
#include "io/errors.hpp"

namespace {

constexpr const char* kUsage =
    "usage: emass [--jobs N]  run the dialogue (answers on standard input) in the working directory,\n"
    "                         computing with N threads (default: the number of cores); the output\n"
    "                         does not depend on N\n"
    "       emass levels ...  single-particle levels of one kind at one shape (emass levels --help)\n";

// The value of --jobs: a whole number of at least 1.
bool parseJobs(std::string_view text, int& jobs) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1) return false;
    jobs = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int jobs = emass::defaultJobCount();
    int next = 1;
    while (next < argc) {
        const std::string_view arg = argv[next];
        std::string_view value;
        if (arg == "--jobs" || arg == "-j") {
            if (next + 1 >= argc) {
                std::cerr << "emass: " << arg << " needs a number of threads\n" << kUsage;
                return emass::kExitUsage;
            }
            value = argv[next + 1];
            next += 2;
        } else if (arg.substr(0, 7) == "--jobs=") {
            value = arg.substr(7);
            next += 1;
        } else {
            break;
        }
        if (!parseJobs(value, jobs)) {
            std::cerr << "emass: --jobs takes a whole number of at least 1, not \"" << value << "\"\n" << kUsage;
            return emass::kExitUsage;
        }
    }
    if (next < argc) {
        const std::string_view tool = argv[next];
        if (tool == "levels") return emass::runLevelsTool(argc - next, argv + next, std::cout, std::cerr);
        if (tool == "--help" || tool == "-h") {
            std::cout << kUsage;
            return 0;
        }
        std::cerr << "emass: unknown tool \"" << tool << "\"\n" << kUsage;
        return emass::kExitUsage;
    }
    std::ios::sync_with_stdio(false);
    return emass::runWithExitStatus(
        [jobs] { emass::runProgram(std::cin, std::cout, ".", emass::standardNucleusMethods(), jobs); }, std::cout,
        std::cerr);
}
