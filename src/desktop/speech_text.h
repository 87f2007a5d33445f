// The texts /speak builds before it talks to the speech engine: the list of
// installed voices (count, then ",name" per voice), the voice it picks from
// that list, and the request with its voice and pitch elements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace batkit::desktop {

// "2,A,B" for voices A and B; "0" for none.
std::string voiceList(const std::vector<std::string>& names);

// The first name of a voice list: the text after the count's comma up to
// the next comma. Empty when there is no voice or the first has no name.
std::string firstVoiceName(std::string_view list);

// The text handed to the engine: with a voice name, the prefix
// <voice required="Name=NAME"/><pitch absmiddle="PITCH"/> before the text.
std::string speechRequest(std::string_view voiceName, int pitch, std::string_view text);

}  // namespace batkit::desktop
