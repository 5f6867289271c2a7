#pragma once
// A store operation that refuses bad input throws this before writing anything. The Arabic
// sentence is what screens show; what() carries the full text that some dialogs show.
#include <stdexcept>
#include <string>

class StoreArgumentError : public std::invalid_argument {
 public:
  explicit StoreArgumentError(const std::string& sentence)
      : std::invalid_argument("Invalid argument(s): " + sentence), sentence_(sentence) {}
  const std::string& sentence() const { return sentence_; }

 private:
  std::string sentence_;
};
