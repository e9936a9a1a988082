// The host's narrow "system" code page. On Windows this is the ANSI code page of the user;
// on this host narrow file-system and console text is UTF-8.
#pragma once

namespace DVPlatform {

// The Windows code-page number that stands for the host's narrow text (65001, UTF-8).
int HostAnsiCodePage();

// The charset name of the host's narrow text, as ICU and iconv know it.
const char* HostNarrowCharset();

}  // namespace DVPlatform
