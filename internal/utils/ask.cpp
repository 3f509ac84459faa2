/*
 * Prompts on standard output and takes one line of standard input as the answer.
 */
#include "internal/utils/ask.h"

#include <cstdio>
#include <string>

#include "internal/base/ascii.h"
#include "internal/platform/console.h"

namespace brimlow::entry {

bool AskYes(std::string_view question) {
  console::Write(stdout, std::string(question) + " [y/N] ");
  std::string answer;
  for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
    // Sixteen kept characters already outgrow "yes", so dropping the rest changes no answer.
    if (c != ' ' && c != '\t' && c != '\r' && answer.size() < 16) answer += static_cast<char>(c);
  }
  answer = base::LowerASCII(answer);
  return answer == "y" || answer == "yes";
}

}  // namespace brimlow::entry
