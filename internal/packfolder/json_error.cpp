/*
 * Explains a refused pack.json by running the JSON checker over its text again. PackJSONError puts
 * the checker's reason in place of the decoder's when there is one, and PackJSONPlainWords turns
 * two common mistakes, a wrong encoding and a trailing comma, into advice.
 */
#include "internal/packfolder/json_error.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "internal/content/content.h"

namespace brimlow::packfolder {

Error PackJSONError(std::string_view text, Error decoded) {
  const std::unique_ptr<content::ContentCheck> check = content::NewJsonCheck();
  (void)check->Feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::string reason = check->Finish();
  // The checker found no fault in the JSON itself, so the decoder's reason is the one that counts.
  if (reason.empty()) return decoded;
  return Error(std::move(reason));
}

std::string PackJSONPlainWords(std::string_view text) {
  const std::unique_ptr<content::ContentCheck> check = content::NewJsonCheck();
  (void)check->Feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const std::string reason = check->Finish();
  // Must match the start of the checker's message word for word; what follows it is used as the
  // position.
  constexpr std::string_view kNotUTF8 = "JSON is not UTF-8 at ";
  if (reason.starts_with(kNotUTF8)) {
    return "pack.json is not saved as UTF-8 (a letter at " + reason.substr(kNotUTF8.size()) +
           "): open it in a text editor and save it as UTF-8 (in Notepad: Save as, Encoding "
           "UTF-8)";
  }
  // A comma followed by nothing but blanks before the end of an object or
  // a list, outside strings.
  std::size_t line = 1;
  std::size_t column = 0;
  bool inString = false;
  bool escaped = false;
  std::size_t commaLine = 0;
  std::size_t commaColumn = 0;
  for (const char c : text) {
    ++column;
    // The pending comma is kept across line ends, and column 0 makes the next byte column 1.
    if (c == '\n') {
      ++line;
      column = 0;
      continue;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if ((c == '}' || c == ']') && commaLine != 0) {
      return "pack.json has a comma after its last item (line " + std::to_string(commaLine) +
             ", column " + std::to_string(commaColumn) + "): remove that comma";
    }
    commaLine = 0;
    if (c == ',') {
      commaLine = line;
      commaColumn = column;
    } else if (c == '"') {
      inString = true;
    }
  }
  return "";
}

}  // namespace brimlow::packfolder
