#pragma once

// UTF-8 and the UTF-16 of the Windows API: the layers above hand paths and names over as UTF-8.

#include <string>
#include <string_view>

namespace velto::platform::windows {

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

} // namespace velto::platform::windows
