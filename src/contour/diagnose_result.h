#pragma once
// What matching a ParameterVector against the rule base gives: the applying diagnoses in matrix order.

#include "foundation/mstring.h"

#include <cstdint>
#include <vector>

struct DiagnoseEntry {
    int32_t number = 0; // 1-based diagnosis number
    MString text;
};

struct DiagnoseResult {
    std::vector<DiagnoseEntry> diseases;
    std::vector<DiagnoseEntry> explanations;
};
