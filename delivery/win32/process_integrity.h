#pragma once

#include <optional>

namespace cardwedge {

// Whether the process runs at a higher integrity level than this one (elevated, "as
// administrator", while we are not): Windows then keeps our keys from its windows and says
// nothing. Empty where Windows does not tell (another user's process, a protected one): a hint for
// a message, never proof.
std::optional<bool> RunsAboveThisProcess(unsigned long processId);

}  // namespace cardwedge
