#pragma once
// The result files of a run as the program sees them: EMASS.DAT, the result
// table, PES.DAT, the surface scans, and the details file when the run
// writes one. Every write holds whole records and
// is flushed at once, so that what is written survives a run that is
// stopped; a failed write throws WriteError naming the file. The run's
// machinery provides them (runtime/result_files.hpp), and also keeps a
// terminating signal from cutting a record in two.
#include <string>

namespace emass {

class ResultFiles {
public:
    virtual ~ResultFiles() = default;
    // Creates EMASS.DAT afresh (WriteError when it cannot be created).
    virtual void createTable() = 0;
    // Creates PES.DAT afresh (WriteError when it cannot be created).
    virtual void createSurface() = 0;
    virtual void writeTable(const std::string& text) = 0;
    virtual void writeSurface(const std::string& text) = 0;
    virtual void writeDetails(const std::string& text) = 0;
};

}  // namespace emass
