// Accessibility's view of the simulated desktop, element by element: the system-wide element, an
// application, its windows, a browser window's pages (AXWebArea with AXURL and AXSize) and the
// focused element (the text view, or an element without a caret). Elements have stable identities:
// reading the same element twice gives equal values with equal hashes, as CFEqual and CFHash do.
//
// Every read is bounded by a messaging time-out: an application slowed by set_app_response_ms
// answers after that many milliseconds, or fails with kAxErrorCannotComplete once the time-out
// has passed; the caller waits either way, as with the real service.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/apps.h"

namespace desktop {

inline constexpr int kAxSuccess = 0;
inline constexpr int kAxErrorInvalidUIElement = -25202;
inline constexpr int kAxErrorCannotComplete = -25204;
inline constexpr int kAxErrorAttributeUnsupported = -25205;
inline constexpr int kAxErrorNoValue = -25212;
inline constexpr int kAxErrorParameterizedAttributeUnsupported = -25213;

struct AxElement {
  std::uint64_t id = 0;  // 0: no element
  bool operator==(const AxElement&) const = default;
};

struct AxValue {
  enum class Kind { None, Text, Url, Element, Elements, Size, Range, Rect } kind = Kind::None;
  std::string text;                 // Text and Url
  AxElement element;                // Element
  std::vector<AxElement> elements;  // Elements
  double width = 0, height = 0;     // Size
  TextRange range;                  // Range
  Rect rect;                        // Rect
};

AxElement ax_system_wide();
AxElement ax_application(int pid);
// The process an element belongs to (the front application's for the system-wide element); 0
// when there is none.
int ax_pid(AxElement element);

// Attributes: AXRole, AXTitle, AXDocument, AXURL, AXSize, AXParent, AXChildren, AXValue,
// AXSelectedTextRange, AXFocusedWindow, AXFocusedUIElement, AXFocusedApplication, AXWindows.
// `timeout_s` is the messaging time-out in seconds (0 or less: the service's default of 6 s).
int ax_copy_attribute(AxElement element, std::string_view attribute, double timeout_s, AxValue* value);
// Parameterised attributes: AXBoundsForRange of a text view.
int ax_copy_parameterized_attribute(AxElement element, std::string_view attribute, TextRange range, double timeout_s,
                                    AxValue* value);

// The reading itself, for the broker: the answer now and how long the caller must wait for it.
int ax_read_now(AxElement element, std::string_view attribute, std::optional<TextRange> range, double timeout_s,
                AxValue* value, int* wait_ms);

}  // namespace desktop

template <>
struct std::hash<desktop::AxElement> {
  std::size_t operator()(const desktop::AxElement& e) const noexcept { return std::hash<std::uint64_t>()(e.id); }
};
