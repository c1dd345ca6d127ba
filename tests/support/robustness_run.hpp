#pragma once
// Runs the real executable in a folder, for the robustness tests: the exit
// status or the signal that ended it, its console output and its errors.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace emass::testing {

struct RunOutcome {
    int status = -1;  // exit status, -1 when a signal ended the run
    std::string out, err;
};

// Runs emass in `dir` with `answers` on standard input; the console output
// and the errors are kept in files of `scratch`.
inline RunOutcome runEmassIn(const std::string& dir, const RunFolder& scratch, const std::string& answers) {
    scratch.write("answers.txt", answers);
    const std::string s = scratch.path().string();
    const std::string command = "cd '" + dir + "' && '" + EMASS_EXECUTABLE + "' < '" + s + "/answers.txt' > '" + s +
                                "/stdout.txt' 2> '" + s + "/stderr.txt'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, scratch.read("stdout.txt"), scratch.read("stderr.txt")};
}

inline RunOutcome runEmass(const RunFolder& folder, const std::string& answers) {
    return runEmassIn(folder.path().string(), folder, answers);
}

// The result rows of an EMASS.DAT text: lines that start with A and Z as
// integers followed by a value with four decimals.
inline std::vector<std::string> resultRows(const std::string& emassDat) {
    const std::regex row("^ +[0-9]+ +[0-9]+ +-?[0-9]+\\.[0-9]{4}");
    std::vector<std::string> rows;
    for (const std::string& line : linesOf(emassDat)) {
        if (std::regex_search(line, row)) rows.push_back(line);
    }
    return rows;
}

}  // namespace emass::testing
