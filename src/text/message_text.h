#pragma once

#include <string>
#include <string_view>

namespace kelmo {

// Text from the command line or the file system (a directory, a file's name, an argument)
// as a message on a terminal may show it: each control character (C0, DEL and the C1
// controls U+0080-U+009F) and each byte that is not part of valid UTF-8 as '?', so that
// nothing the sysop did not type reaches the terminal as a sequence. Not for code page
// 437 text, whose bytes 80h-9Fh are letters.
std::string ShownInMessage(std::string_view text);

}  // namespace kelmo
