#pragma once
// The readable source of the HRV rule base (VHR.ddb). One rule is a block of lines:
//   rule: NAME                  starts a rule; NAME is shown in braces in the conclusion
//   des: TEXT                   the conclusion text
//   when: PARAMETER | MIN | MAX one condition, bounds inclusive; an empty side is no bound
// Lines starting with "#" and blank lines are ignored. A bound written with a '.' or an exponent
// is a real, otherwise an integer. PARAMETER must be one the assessment knows.

#include "foundation/mvararray.h"

#include <string>
#include <string_view>

// Fills `rules` (keys 1, 2, ... in the order written). False with `why` naming the line.
bool ParseHrvRuleSource(std::string_view text, MVarArray &rules, std::string &why);
