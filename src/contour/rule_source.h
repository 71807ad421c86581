#pragma once
// The readable source of the built-in rule base: one diagnosis per "disease:" or "explanation:"
// line, followed by its bounds, for example
//
//   name: Встроенная база
//   # a comment
//   disease: Синусовая тахикардия
//       cap_hb > 100          # lower bound, strict
//   explanation: Нормальное положение ЭОС
//       -30 < cap_haxis < 90  # both bounds, strict
//
// Bounds are strict and 0 cannot be one (0 means "not considered"), so the source refuses it.

#include "contour/diagnose_matrix.h"

#include <string>
#include <string_view>

// Fills `matrix` (emptied first) from the UTF-8 source; false with the line and reason in `error`.
bool ParseRuleSource(std::string_view utf8, CADiagnoseMatrix &matrix, std::string &error);

// The same from a file.
bool LoadRuleSource(const MString &path, CADiagnoseMatrix &matrix, std::string &error);
