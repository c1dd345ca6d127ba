#pragma once
// The result files of a run as the program sees them: EMASS.DAT, the result
// table, PES.DAT, the surface scans, and the details file when the run
// writes one, with the settings they were computed with kept beside them.
// Every write holds whole records and is flushed at once, so that what is
// written survives a run that is stopped; a failed write throws WriteError
// naming the file. The run's machinery provides them
// (runtime/result_files.hpp), and also keeps a terminating signal from
// cutting a record in two.
#include <filesystem>
#include <string>

#include "program/run_settings.hpp"

namespace emass {

class ResultFiles {
public:
    virtual ~ResultFiles() = default;
    // Keeps the exact settings of the run beside its results (EMASS.SETTINGS),
    // with the name and contents of the mass table read from `massTable`;
    // called before the result table is created (WriteError when it cannot
    // be written, ReadError when the table cannot be read for its digest).
    virtual void keepSettings(const RunSettings& settings, const std::filesystem::path& massTable) = 0;
    // The results go without settings: the run ends before its first nucleus
    // with an empty table.
    virtual void dropSettings() = 0;
    // Creates EMASS.DAT afresh (WriteError when it cannot be created).
    virtual void createTable() = 0;
    // Creates PES.DAT afresh (WriteError when it cannot be created).
    virtual void createSurface() = 0;
    virtual void writeTable(const std::string& text) = 0;
    virtual void writeSurface(const std::string& text) = 0;
    virtual void writeDetails(const std::string& text) = 0;
};

}  // namespace emass
