// json_text.h - the little JSON that `info --json` needs: quoted strings.
#ifndef PELKIN_TOOLS_JSON_TEXT_H
#define PELKIN_TOOLS_JSON_TEXT_H

#include <string>

namespace pelkin_cli {

// `text` as a JSON string literal, quotes included. Bytes are passed on as
// they are (file names are usually UTF-8); control characters, quotes and
// backslashes are escaped.
std::string jsonString(const std::string &text);

}  // namespace pelkin_cli

#endif
