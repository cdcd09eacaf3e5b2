// The operating system's name and version as the page's "about" line shows it.
#pragma once

#include <string>
#include <string_view>

namespace velqor::desktop {

// "Linux a.b.c" from the running kernel's release (uname), else "Linux".
std::string os_description();

// "Linux a.b.c" from a kernel release text such as "6.1.0-18-amd64": its first three
// dot-separated numeric parts; "Linux" when it does not start with three of them.
std::string linux_version_text(std::string_view release);

// "Windows a.b.c" from the output of the Windows command `ver` (such as
// "Microsoft Windows [Version 10.0.19045.3803]"), else "Windows". Kept for the Windows build.
std::string windows_version_from_ver(std::string_view output);

}  // namespace velqor::desktop
