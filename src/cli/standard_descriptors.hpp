#pragma once
// Standard input, output and error as the program expects them.
namespace emass::cli {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes the place of standard input,
// output or error (a result file receiving prompts or messages). Called
// first thing in the program's entry, before any file is opened. Returns
// false when a closed descriptor could not be filled.
bool openClosedStandardDescriptors();

}  // namespace emass::cli
