#pragma once
// Names that come from outside (stream and candidate titles) and end up as the worker's output
// folder and file names: cleaned so that none can leave its folder or be refused by a file
// system.
#include <string>
#include <string_view>

namespace tarvoni::hook_queue {

// Control characters (U+0000-U+001F, U+007F-U+009F) and < > : " / \ | ? * become "_", every
// run of two or more dots becomes one dot, and leading / trailing blanks and dots go. Invalid
// UTF-8 is replaced first. May answer an empty text.
std::string clean_file_name_text(std::string_view text);

}  // namespace tarvoni::hook_queue
