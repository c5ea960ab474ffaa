#pragma once

#include <memory>

namespace tarvo {

// The program's long-lived services, wired to the forms while this object lives: the program
// makes one before its start-up routine, and so do the benchmarks that run the real console.
// One per process.
class CompositionRoot {
 public:
  CompositionRoot();
  ~CompositionRoot();
  CompositionRoot(const CompositionRoot&) = delete;
  CompositionRoot& operator=(const CompositionRoot&) = delete;

 private:
  class Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace tarvo
