#pragma once
// The learned correction of a set's masses (emass correct), all of it: what
// a correction is and its predictions (correction_model), its training
// (correction_training), its file (correction_file), its scores
// (correction_validation) and the corrected table (corrected_table).
#include "correction/corrected_table.hpp"
#include "correction/correction_file.hpp"
#include "correction/correction_model.hpp"
#include "correction/correction_training.hpp"
#include "correction/correction_validation.hpp"
