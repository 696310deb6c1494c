// The port box's text conversion against the reference: the same value or the same refusal, and a
// refusal is IntegerConversionError naming the text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "oracle.h"
#include "port_number.h"
#include "reference_port_text.h"

namespace cardwedge::fuzz {
namespace {

std::string Shown(std::optional<std::int32_t> value) {
  return value ? std::to_string(*value) : "refused";
}

// Each result starts empty and is filled only when the call returns, so a refusal compares equal
// to an empty reference value. Only IntegerConversionError counts as a refusal; an exception of
// another type is not caught here.
void CheckConversion(std::string_view text) {
  const std::optional<std::int32_t> expected = ReferenceIntegerOf(text);
  std::optional<std::int32_t> converted;
  try {
    converted = ConvertToInteger(text);
  } catch (const IntegerConversionError& error) {
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    if (error.what() != AsWhat(message))
      Fail("conversion error \"" + std::string(error.what()) + "\"");
  }
  if (converted != expected) {
    Fail("text " + Hex(text) + " converts to " + Shown(converted) + ", reference " +
         Shown(expected));
  }

  std::optional<std::uint8_t> port;
  try {
    port = PortNumberFromText(text);
  } catch (const IntegerConversionError&) {
  }
  // An empty port is not equal to port 0, so a refusal on one side cannot pass for a zero on the
  // other.
  if (port != ReferencePortNumberOf(text)) Fail("port number of " + Hex(text) + " differs");
}

}  // namespace
}  // namespace cardwedge::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes carry no terminator, so the length goes along with them; the text may be empty or
  // hold zero bytes.
  cardwedge::fuzz::CheckConversion(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
