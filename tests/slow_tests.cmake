# Tests that compute real nuclei end to end: seconds to
# a minute each in a Release build and several times that under the
# sanitizers. They carry the label "slow"; the sanitizer run
# (tools/sanitize.sh) leaves them out with `ctest -LE slow`, the Release run
# keeps them (the tests of tools/ get the label where they are added).
# CTest includes this file after the discovered tests; names that
# do not exist are passed over.
set(emass_slow_tests
  EndToEnd.TwoJobsWriteWhatOneJobWrites
  EndToEnd.SurfaceScanOfLead208
  EndToEnd.TwoRowsWithTheLayoutOfNDIM3
  EndToEnd.UserSetFromAParameterFileOverSeveralLines
  ParallelRun.SameOutputAsOneJob
  RunExecutable.OneRealNucleusAsTheDialogueComputesIt
  EquilibriumShape.Uranium238IsProlate
  EquilibriumShape.Lead208IsSphericalAndBoundAsMeasured
  RobustnessStop.RealShapesThatStopTheSearchKeepTheFinishedRows
  TrustConsole.AConsoleThatCannotBeWrittenEndsWithStatus4
  TrustConsole.ClosedStandardDescriptorsNeverBecomeResultFiles
  TrustConsole.AClosedPipeEndsTheRunBySigpipe
  TrustLock.ARunningResumeKeepsTheFolderAndItsKillFreesIt)
foreach(name IN LISTS emass_slow_tests)
  set_tests_properties(${name} PROPERTIES LABELS slow)
endforeach()
