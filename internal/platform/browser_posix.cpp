#include "internal/platform/browser.h"

namespace brimlow::fs {

// Only a program dropped on in Explorer opens a page itself.
Error OpenInBrowser(const std::string&) { return Error("no default browser known here"); }

}  // namespace brimlow::fs
