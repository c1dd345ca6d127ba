#pragma once
// The names of the files a run reads and writes in its working directory.
namespace emass {
inline constexpr const char* kResultTableFile = "EMASS.DAT";
inline constexpr const char* kSurfaceScanFile = "PES.DAT";
inline constexpr const char* kMassTableFile = "AME2003.dat";
inline constexpr const char* kUserParametersFile = "INPUT.KR";
inline constexpr const char* kRunLockFile = "EMASS.LOCK";          // the lock of the output folder
inline constexpr const char* kRunSettingsFile = "EMASS.SETTINGS";  // the settings of the results
}  // namespace emass
