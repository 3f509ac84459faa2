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
  if (reason.empty()) return decoded;
  return Error(std::move(reason));
}

}  // namespace brimlow::packfolder
