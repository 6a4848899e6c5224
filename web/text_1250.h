#pragma once
// Texts stored as 8-bit bytes (unit descriptions, vehicle numbers, driver
// messages) are in Windows-1250, the fleet's Central European code page. The
// browser speaks UTF-8; these two functions cross between them.

#include <optional>
#include <string>
#include <string_view>

// The bytes shown as UTF-8. Bytes the code page leaves undefined (0x81,
// 0x83, 0x88, 0x90, 0x98) show as U+FFFD; every other byte has its character.
std::string Utf8From1250(std::string_view bytes);

// The UTF-8 text as Windows-1250 bytes, or nothing when it is not valid
// UTF-8 or holds a character the code page has no byte for (a unit could
// not show it).
std::optional<std::string> Utf8To1250(std::string_view text);
