/*
 * Reads the integrity level from two process tokens and compares them; a step that fails yields an
 * empty result, not a false one.
 */
#include "process_integrity.h"

#include <windows.h>

#include <vector>

#include "unique_handle.h"

namespace cardwedge {
namespace {

// The integrity level of the process's token (SECURITY_MANDATORY_*_RID), if Windows tells it.
std::optional<DWORD> IntegrityLevelOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  const UniqueHandle tokenOwner(token);
  DWORD size = 0;
  // Called without a buffer, this fails by design and only reports the size needed.
  GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size))
    return std::nullopt;
  // The SID lies inside `buffer`, which must outlive the reads below.
  const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return std::nullopt;
  // The level is the last sub-authority: with a count of 1, index 0.
  return *GetSidSubAuthority(sid, count - 1);
}

}  // namespace

std::optional<bool> RunsAboveThisProcess(unsigned long processId) {
  const HANDLE other = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (other == nullptr) return std::nullopt;
  const UniqueHandle otherOwner(other);
  const std::optional<DWORD> theirs = IntegrityLevelOf(other);
  const std::optional<DWORD> ours = IntegrityLevelOf(GetCurrentProcess());
  if (!theirs || !ours) return std::nullopt;
  // Equal levels give false.
  return *theirs > *ours;
}

}  // namespace cardwedge
